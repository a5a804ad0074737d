#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx.h"

// The shared, reference-counted texture cache and the other texture
// builders. A texture is asked for by file name; a mark in the name chooses
// how the picture becomes a texture:
//   kind 0 (default)  5-6-5, full mip chain while texture_mipmaps is set
//   kind 1 ("_")      1-5-5-5, opaque black becomes transparent
//   kind 2 ("=")      8-8-8-8 (else 4-4-4-4), alpha from brightness, white
//   kind 3 ("#")      as kind 2, colour kept
//   kind 4 (caller)   as kind 2, thresholded alpha
// The cache owns one reference of each texture; users give theirs back
// through release_texture.

constexpr int texture_cache_size = 1024;

struct texture_cache_entry {
    gfx::texture* texture = nullptr;  // null marks a free slot
    int32_t ref_count = 0;
    int32_t kind = 0;                 // 0..4; bump textures store their mode
    std::string name;                 // the path the texture was loaded under
};
extern texture_cache_entry texture_cache[texture_cache_size];

// The folder searched second for textures (see load_texture).
extern std::string texture_folder;
// When 0, kind-0 textures get a single level.
extern uint8_t texture_mipmaps;

// Empties all slots (the device start does this).
void clear_texture_cache();

// Lower-cases the name in place; a name with a folder sets texture_folder
// and keeps only the file name; searches the name, texture_folder and
// "models", then the name with .jpg, .dds and .bmp. Returns kind + 1 when a
// texture was made (or found in the cache), 0 when no file was found or the
// file could not be read.
int32_t load_texture(std::string& name, gfx::texture** out, int32_t default_kind, bool use_cache);
bool load_texture_file(const std::string& path, gfx::texture** out, int32_t kind, bool use_cache);
// Gives back one use; true when the texture itself was released.
bool release_texture(gfx::texture** t);
// Textures made by the caller under a name of its own (no file's name, e.g.
// the built-in pictures): find_cached_texture hands out the cached one with
// one more use (false when there is none); cache_texture enters a texture
// just made with the caller's use as its only one. Both give their uses back
// through release_texture.
bool find_cached_texture(const std::string& name, int32_t kind, gfx::texture** out);
void cache_texture(const std::string& name, int32_t kind, gfx::texture* t);
bool create_texture(gfx::texture** out, int32_t width, int32_t height, bool fill_white, int32_t format);
// A signed du/dv texture for bump mapping, from a normal map (du = blue -
// 128, dv = red - 128) or a height map (the blue channel's central
// differences, wrapping at the edges).
bool load_bump_texture(const std::string& path, gfx::texture** out, bool mipmaps, bool from_normal_map,
                       bool use_cache);

// The six textures of a terrain tile's border blend, by meaning. All must be
// 5-6-5 and of the centre's size; the destination may be the centre.
struct border_textures {
    gfx::texture* left = nullptr;
    gfx::texture* right = nullptr;
    gfx::texture* top = nullptr;
    gfx::texture* bottom = nullptr;
    gfx::texture* centre = nullptr;
    gfx::texture* destination = nullptr;
};
void blend_texture_borders(const border_textures& t);
// Moves every texel of a 5-6-5 texture half way to white.
bool lighten_texture(gfx::texture* t);

// True if the file exists; else, with an extension and a "." in the name,
// the name is rewritten from its last "." with the extension and tested.
bool find_file_with_ext(std::string& name, const char* ext);
// True if the name exists, or "<folder>\<name>" for the first folder, then
// the second, that does (the name becomes that path).
bool locate_file(std::string& name, const char* first, const char* second);
// Scrambled model files (.xx): byte i is stored as (byte + i) mod 256.
// Reads one and restores its bytes in memory.
void unscramble_bytes(std::string& data);
bool read_unscrambled_file(const std::string& path, std::string& out);
