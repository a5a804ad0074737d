#pragma once

// Deletes every file of the working directory that matches the pattern
// (wildcards * and ?). Returns the number deleted.
int delete_files(const char* pattern);

