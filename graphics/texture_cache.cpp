/*
 * Loads picture files into device textures and shares them through a fixed table of
 * reference-counted slots keyed by path and kind. load_texture turns a model's texture name into a
 * file and a kind. load_texture_file and load_bump_texture look in the table, build the texture
 * and enter it. release_texture gives one use back and releases the texture when the last use
 * goes. The table and texture_folder are shared globals, and load_texture overwrites
 * texture_folder whenever a name carries a folder. Besides loading, the code blends terrain border
 * textures, lightens 5-6-5 textures and restores scrambled model files.
 */
#include "graphics/texture_cache.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "graphics/d3d_app.h"
#include "platform/files.h"

// A slot with a null texture is free; when no slot is free, cache_enter drops the entry, so that
// texture is never shared and release_texture releases it directly.
texture_cache_entry texture_cache[texture_cache_size];
// Set by the last load_texture call whose name had a folder; later names without one are searched
// there too.
std::string texture_folder;
uint8_t texture_mipmaps = 1;

namespace {

constexpr uint32_t colour_key_black = 0xFF000000u;

bool exists(const std::string& path) { return plat::file_exists(plat::resolve_path(path)); }

// The first slot with a null texture, or -1 when all texture_cache_size slots are taken.
int find_free_slot() {
    for (int i = 0; i < texture_cache_size; ++i)
        if (!texture_cache[i].texture)
            return i;
    return -1;
}

// A match needs both the same path string and the same kind, so one file loaded as two kinds takes
// two slots; each hit adds one use, which the caller gives back through release_texture.
bool cache_lookup(const std::string& path, int32_t kind, gfx::texture** out) {
    for (auto& e : texture_cache) {
        if (e.texture && e.kind == kind && e.name == path) {
            *out = e.texture;
            ++e.ref_count;
            return true;
        }
    }
    return false;
}

// The new entry's single use belongs to the caller that holds the texture.
void cache_enter(const std::string& path, int32_t kind, gfx::texture* t) {
    int slot = find_free_slot();
    if (slot < 0)
        return;  // a full cache: the texture is used unshared
    texture_cache[slot].texture = t;
    texture_cache[slot].kind = kind;
    texture_cache[slot].name = path;
    texture_cache[slot].ref_count = 1;
}

// The alpha rules of kinds 2 to 4 on level 0.
void apply_alpha_rule_8888(gfx::texture* t, int32_t kind) {
    gfx::locked_rect lr;
    // Any other format, or a failed lock, leaves the texture as it was loaded.
    if (t->format() != gfx::fmt_a8r8g8b8 || t->lock_rect(0, lr) != plat::ok)
        return;
    for (int y = 0; y < t->height(); ++y) {
        // Rows are stepped by the lock's pitch, which may exceed width times four.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch);
        for (int x = 0; x < t->width(); ++x) {
            uint32_t c = row[x];
            uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            uint32_t sum = r + g + b;
            // Kind 2 sets alpha to the mean brightness and the colour to white; for example r 90,
            // g 120, b 150 give sum 360 and alpha 120.
            if (kind == 2) {
                row[x] = ((sum / 3) << 24) | 0x00FFFFFFu;
            } else if (kind == 3) {
                // Kind 3 keeps the colour and uses half the sum as alpha, clamped: sum 360 gives
                // 180 and sum 600 gives 255.
                row[x] = (std::min(sum / 2, 255u) << 24) | (c & 0x00FFFFFFu);
            } else {
                // The remaining kind (4) sets alpha to zero below a mean of 128 and doubles the
                // excess above it: mean 200 gives 144 and mean 255 gives 254.
                uint32_t v = sum / 3;
                uint32_t a = v < 128 ? 0 : 2 * (v - 128);
                row[x] = (a << 24) | 0x00FFFFFFu;
            }
        }
    }
    t->unlock_rect(0);
}

void apply_alpha_rule_4444(gfx::texture* t, int32_t kind) {
    gfx::locked_rect lr;
    if (t->format() != gfx::fmt_a4r4g4b4 || t->lock_rect(0, lr) != plat::ok)
        return;
    for (int y = 0; y < t->height(); ++y) {
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch);
        for (int x = 0; x < t->width(); ++x) {
            uint16_t c = row[x];
            // Only the red nibble feeds alpha here; kind 4 maps nibble 12 to 8 and any nibble
            // below 8 to 0.
            uint32_t r = (c >> 8) & 15;
            if (kind == 2)
                row[x] = static_cast<uint16_t>((r << 12) | 0x0FFF);
            else if (kind == 3)
                row[x] = static_cast<uint16_t>((r << 12) | (c & 0x0FFF));
            else
                row[x] = static_cast<uint16_t>(((r < 8 ? 0 : 2 * r - 16) << 12) | 0x0FFF);
        }
    }
    t->unlock_rect(0);
}

}  // namespace

bool find_cached_texture(const std::string& name, int32_t kind, gfx::texture** out) {
    // Returns false for a null out as well as for a miss.
    return out && cache_lookup(name, kind, out);
}

void cache_texture(const std::string& name, int32_t kind, gfx::texture* t) {
    if (t)
        cache_enter(name, kind, t);
}

void clear_texture_cache() {
    // Slots are reset without releasing the textures they point to.
    for (auto& e : texture_cache)
        e = texture_cache_entry{};
}

// The name as given is tried first and null folders are skipped; a folder is joined with a
// backslash, so folder models and tree.png give models\tree.png.
bool locate_file(std::string& name, const char* first, const char* second) {
    if (exists(name))
        return true;
    for (const char* folder : {first, second}) {
        if (!folder)
            continue;
        std::string joined = std::string(folder) + "\\" + name;
        if (exists(joined)) {
            name = joined;
            return true;
        }
    }
    return false;
}

bool find_file_with_ext(std::string& name, const char* ext) {
    if (exists(name))
        return true;
    if (!ext)
        return false;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    // Everything from the last dot on is replaced, so a.b.png with .jpg becomes a.b.jpg; the name
    // stays rewritten even when that file is missing.
    name.replace(dot, std::string::npos, ext);
    return exists(name);
}

int32_t load_texture(std::string& name, gfx::texture** out, int32_t default_kind, bool use_cache) {
    if (!out)
        return 0;
    *out = nullptr;
    // Names shorter than five characters, or without a dot, fail before any search.
    if (name.size() < 5 || name.find('.') == std::string::npos)
        return 0;
    // A name from a model or a configuration file stays inside the content
    // folders, as model files do.
    if (!plat::is_content_path(name)) {
        log_printf("Texture name %.120s leaves the content folders", name.c_str());
        return 0;
    }
    // Lower-casing comes before the path that becomes the cache key, so names that differ only in
    // case share a slot.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Example: Models\Tree_A.PNG sets texture_folder to models and leaves the name tree_a.png.
    size_t sep = name.find_last_of("\\/");
    if (sep != std::string::npos) {
        texture_folder = name.substr(0, sep);
        name.erase(0, sep + 1);
    }
    int32_t kind = default_kind;
    // The marks are tested in the order #, =, _, so a name holding both # and _ is kind 3, and
    // tree_a.png is kind 1.
    if (name.find('#') != std::string::npos)
        kind = 3;
    else if (name.find('=') != std::string::npos)
        kind = 2;
    else if (name.find('_') != std::string::npos)
        kind = 1;

    const char* folder = texture_folder.empty() ? nullptr : texture_folder.c_str();
    std::string found = name;
    bool ok = locate_file(found, folder, "models");
    // Each alternate replaces the last four characters, so tree_a.png tries tree_a.jpg, then
    // tree_a.dds, then tree_a.bmp. Each one is searched as given, then in texture_folder, then in
    // models, and the loop stops at the first hit.
    for (const char* ext : {".jpg", ".dds", ".bmp"}) {
        if (ok || name.size() < 4)
            break;
        found = name.substr(0, name.size() - 4) + ext;
        ok = locate_file(found, folder, "models");
    }
    if (!ok)
        return 0;
    if (!load_texture_file(found, out, kind, use_cache))
        return 0;
    // Returning kind + 1 keeps 0 for failure, so a kind-0 texture reports 1.
    return kind + 1;
}

bool load_texture_file(const std::string& path, gfx::texture** out, int32_t kind, bool use_cache) {
    if (!out)
        return false;
    *out = nullptr;
    // A hit returns the shared texture with one more use and never touches the device.
    if (use_cache && cache_lookup(path, kind, out))
        return true;
    if (!d3d_device)
        return false;
    gfx::texture* t = nullptr;
    plat::result r = plat::e_fail;
    // Any path containing .dds is loaded with no format, no level count and no colour key; there
    // the kind only changes the cache key.
    if (path.find(".dds") != std::string::npos) {
        r = gfx::create_texture_from_file(d3d_device, path.c_str(), 0, 0, 0, gfx::fmt_unknown, 0, &t);
    } else if (kind == 0 || kind == 1) {
        // A level count of 0 asks for the full chain; kind 1, and kind 0 with texture_mipmaps
        // cleared, get one level.
        uint32_t levels = (kind == 0 && texture_mipmaps) ? 0 : 1;
        r = gfx::create_texture_from_file(d3d_device, path.c_str(), 0, 0, levels,
                                          kind == 0 ? gfx::fmt_r5g6b5 : gfx::fmt_a1r5g5b5, colour_key_black, &t);
    } else if (can_a8r8g8b8) {
        r = gfx::create_texture_from_file(d3d_device, path.c_str(), 0, 0, 1, gfx::fmt_a8r8g8b8, colour_key_black, &t);
        if (r == plat::ok)
            apply_alpha_rule_8888(t, kind);
    } else if (can_a4r4g4b4) {
        r = gfx::create_texture_from_file(d3d_device, path.c_str(), 0, 0, 1, gfx::fmt_a4r4g4b4, colour_key_black, &t);
        if (r == plat::ok)
            apply_alpha_rule_4444(t, kind);
    }
    if (r != plat::ok || !t) {
        // Nothing is cached for a file that could not be made into a
        // texture: a later request tries the file again.
        log_printf("Cannot load texture %s", path.c_str());
        return false;
    }
    *out = t;
    if (use_cache)
        cache_enter(path, kind, t);
    return true;
}

bool release_texture(gfx::texture** t) {
    // Returns false while other users still hold the cached texture; in every path that finds a
    // texture, *t becomes null.
    if (!t || !*t)
        return true;
    for (auto& e : texture_cache) {
        if (e.texture == *t) {
            --e.ref_count;
            *t = nullptr;
            if (e.ref_count > 0)
                return false;
            e.texture->release();
            e = texture_cache_entry{};
            return true;
        }
    }
    (*t)->release();
    *t = nullptr;
    return true;
}

bool create_texture(gfx::texture** out, int32_t width, int32_t height, bool fill_white, int32_t format) {
    if (!out)
        return false;
    *out = nullptr;
    if (!d3d_device || width <= 0 || height <= 0)
        return false;
    // The texture has one level in the managed pool; on failure *out is forced back to null.
    if (d3d_device->create_texture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0, format,
                                   gfx::pool_managed, out) != plat::ok) {
        *out = nullptr;
        return false;
    }
    if (fill_white) {
        gfx::locked_rect lr;
        if ((*out)->lock_rect(0, lr) == plat::ok) {
            // Every byte becomes 0xFF, which sets each channel of an uncompressed format to its
            // maximum; the fill runs over whole pitches, padding included.
            std::memset(lr.bits, 0xFF, static_cast<size_t>(lr.pitch) * (*out)->height());
            (*out)->unlock_rect(0);
        }
    }
    return true;
}

bool load_bump_texture(const std::string& path, gfx::texture** out, bool mipmaps, bool from_normal_map,
                       bool use_cache) {
    if (!out)
        return false;
    *out = nullptr;
    // The bump mode (0 for a height map, 1 for a normal map) is stored in the kind field, so the
    // cache key is the path plus the mode.
    int32_t mode = from_normal_map ? 1 : 0;
    if (use_cache && cache_lookup(path, mode, out))
        return true;
    if (!d3d_device)
        return false;
    gfx::texture* src = nullptr;
    if (gfx::create_texture_from_file(d3d_device, path.c_str(), 0, 0, mipmaps ? 0 : 1, gfx::fmt_a8r8g8b8,
                                      colour_key_black, &src) != plat::ok) {
        log_printf("Cannot load bump texture %s", path.c_str());
        return false;
    }
    gfx::texture* bump = nullptr;
    // The du/dv texture takes the source's size and level count, so each source level has a
    // matching target level.
    if (d3d_device->create_texture(static_cast<uint32_t>(src->width()), static_cast<uint32_t>(src->height()),
                                   static_cast<uint32_t>(src->levels()), 0, gfx::fmt_v8u8, gfx::pool_managed,
                                   &bump) != plat::ok) {
        src->release();
        return false;
    }
    for (int l = 0; l < src->levels() && l < bump->levels(); ++l) {
        gfx::locked_rect ls, lb;
        // A level that cannot be locked is skipped and left as created.
        if (src->lock_rect(l, ls, gfx::lock_readonly) != plat::ok)
            continue;
        if (bump->lock_rect(l, lb) != plat::ok) {
            src->unlock_rect(l);
            continue;
        }
        const int w = src->width(l), h = src->height(l);
        auto px = [&](int x, int y) {
            // Adding w before the modulo wraps -1 to w-1, so the left neighbour of column 0 is the
            // last column.
            x = (x + w) % w;
            y = (y + h) % h;
            return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(ls.bits) +
                                                     static_cast<size_t>(y) * ls.pitch)[x];
        };
        for (int y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(lb.bits) + static_cast<size_t>(y) * lb.pitch;
            for (int x = 0; x < w; ++x) {
                int du, dv;
                if (from_normal_map) {
                    uint32_t c = px(x, y);
                    // For a normal map, du is blue minus 128 and dv is red minus 128, each in -128
                    // to 127.
                    du = static_cast<int>(c & 0xFF) - 128;
                    dv = static_cast<int>((c >> 16) & 0xFF) - 128;
                } else {
                    // This is half the central difference of the blue byte: neighbours 200 and 100
                    // give du 50, and the range is -127 to 127.
                    du = (static_cast<int>(px(x + 1, y) & 0xFF) - static_cast<int>(px(x - 1, y) & 0xFF)) / 2;
                    dv = (static_cast<int>(px(x, y + 1) & 0xFF) - static_cast<int>(px(x, y - 1) & 0xFF)) / 2;
                }
                // Each texel is two signed bytes, du first and then dv.
                row[x * 2] = static_cast<uint8_t>(static_cast<int8_t>(du));
                row[x * 2 + 1] = static_cast<uint8_t>(static_cast<int8_t>(dv));
            }
        }
        bump->unlock_rect(l);
        src->unlock_rect(l);
    }
    // The source is only a staging copy; only the bump texture is returned and cached.
    src->release();
    *out = bump;
    if (use_cache)
        cache_enter(path, mode, bump);
    return true;
}

void blend_texture_borders(const border_textures& t) {
    gfx::texture* all[6] = {t.left, t.right, t.top, t.bottom, t.centre, t.destination};
    // A null texture or a format other than 5-6-5 stops the blend and leaves the destination
    // untouched.
    for (auto* x : all)
        if (!x || x->format() != gfx::fmt_r5g6b5)
            return;
    const int W = t.centre->width(), H = t.centre->height();
    for (auto* x : all)
        if (x->width() != W || x->height() != H)
            return;
    // Copies of the sources first, so that the destination may be one of
    // them.
    auto copy_of = [&](gfx::texture* x, std::vector<uint16_t>& out) {
        gfx::locked_rect lr;
        if (x->lock_rect(0, lr, gfx::lock_readonly) != plat::ok)
            return false;
        out.resize(static_cast<size_t>(W) * H);
        for (int y = 0; y < H; ++y)
            std::memcpy(&out[static_cast<size_t>(y) * W], static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch,
                        static_cast<size_t>(W) * 2);
        x->unlock_rect(0);
        return true;
    };
    std::vector<uint16_t> left, right, top, bottom, centre;
    if (!copy_of(t.left, left) || !copy_of(t.right, right) || !copy_of(t.top, top) || !copy_of(t.bottom, bottom) ||
        !copy_of(t.centre, centre))
        return;
    gfx::locked_rect dst;
    if (t.destination->lock_rect(0, dst) != plat::ok)
        return;
    // Each blend band is a quarter of its side; with W 64, qW is 16, so column 0 takes half the
    // left texture (wl 0.5), column 8 a quarter, and columns 16 to 48 take none of it.
    const int qW = W / 4, qH = H / 4;
    auto at = [&](const std::vector<uint16_t>& v, int y, int x) { return v[static_cast<size_t>(y) * W + x]; };
    static const int shifts[3] = {11, 5, 0};
    static const int masks[3] = {31, 63, 31};
    for (int y = 0; y < H; ++y) {
        double wt = (qH > 0 && y < qH) ? double(qH - y) / (2 * qH) : 0;
        double wb = (qH > 0 && y > H - qH) ? double(y - (H - qH)) / (2 * qH) : 0;
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(dst.bits) + static_cast<size_t>(y) * dst.pitch);
        for (int x = 0; x < W; ++x) {
            double wl = (qW > 0 && x < qW) ? double(qW - x) / (2 * qW) : 0;
            double wr = (qW > 0 && x > W - qW) ? double(x - (W - qW)) / (2 * qW) : 0;
            // Top and bottom are read at the mirrored row H-1-y, and left and right at the
            // mirrored column W-1-x; the centre is read in place.
            uint16_t tp = at(top, H - 1 - y, x), bt = at(bottom, H - 1 - y, x), ce = at(centre, y, x);
            uint16_t lf = at(left, y, W - 1 - x), rt = at(right, y, W - 1 - x);
            uint16_t out = 0;
            for (int c = 0; c < 3; ++c) {
                auto ch = [&](uint16_t v) { return double((v >> shifts[c]) & masks[c]); };
                // Top and bottom are mixed with the centre first, then left and right with that
                // result, so corner texels draw on all five; each channel is truncated and clamped
                // to 31, 63 or 31.
                double inner = wt * ch(tp) + wb * ch(bt) + (1 - wt - wb) * ch(ce);
                double v = wl * ch(lf) + wr * ch(rt) + (1 - wl - wr) * inner;
                int iv = std::clamp(static_cast<int>(v), 0, masks[c]);
                out = static_cast<uint16_t>(out | (iv << shifts[c]));
            }
            row[x] = out;
        }
    }
    t.destination->unlock_rect(0);
}

bool lighten_texture(gfx::texture* t) {
    if (!t || t->format() != gfx::fmt_r5g6b5)
        return false;
    gfx::locked_rect lr;
    if (t->lock_rect(0, lr) != plat::ok)
        return false;
    for (int y = 0; y < t->height(); ++y) {
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch);
        for (int x = 0; x < t->width(); ++x) {
            uint16_t c = row[x];
            uint32_t r = ((c >> 11) & 31), g = ((c >> 5) & 63), b = c & 31;
            // Each channel moves half way to its maximum, rounding down: red 0 becomes 15, green 0
            // becomes 31 and red 31 stays 31.
            r = (r + 31) / 2;
            g = (g + 63) / 2;
            b = (b + 31) / 2;
            row[x] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
        }
    }
    t->unlock_rect(0);
    return true;
}

void unscramble_bytes(std::string& data) {
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(static_cast<uint8_t>(data[i]) - static_cast<uint8_t>(i & 0xFF));
}

bool read_unscrambled_file(const std::string& path, std::string& out) {
    out.clear();
    // A failed read is logged, and no bytes are restored.
    if (!plat::read_file(plat::resolve_path(path), out)) {
        log_printf("Cannot open %s", path.c_str());
        return false;
    }
    unscramble_bytes(out);
    return true;
}
