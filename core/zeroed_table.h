#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <type_traits>

// A fixed-size table of plain values that starts out all zero (the land's
// grids). Its memory comes zeroed from the system (calloc maps fresh pages
// for large blocks without writing them), so a table costs nothing until
// its pages are first used, where std::vector<T>(n) writes (and faults in)
// every page when it is made. Indexing is unchecked, as a vector's.
template <class T>
class zeroed_table {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "zeroed_table holds plain values only");

public:
    zeroed_table() = default;
    explicit zeroed_table(std::size_t n) {
        if (n == 0)
            return;
        data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
        if (!data_) {
            // As a vector whose allocation fails: the program cannot go on.
            std::fprintf(stderr, "out of memory for a table of %zu values\n", n);
            std::abort();
        }
        size_ = n;
    }
    ~zeroed_table() { std::free(data_); }
    zeroed_table(const zeroed_table&) = delete;
    zeroed_table& operator=(const zeroed_table&) = delete;
    zeroed_table(zeroed_table&& o) noexcept : data_(o.data_), size_(o.size_) {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    zeroed_table& operator=(zeroed_table&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            o.data_ = nullptr;
            o.size_ = 0;
        }
        return *this;
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    operator std::span<T>() noexcept { return {data_, size_}; }
    operator std::span<const T>() const noexcept { return {data_, size_}; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};
