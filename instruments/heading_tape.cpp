// The heading tape of the cockpit panels' strip readouts.
#include "instruments/heading_tape.h"

#include <cmath>
#include <cstdio>

#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "gui/gui.h"
#include "platform/gfx.h"

namespace {

constexpr double degrees_per_radian = 57.29578;
constexpr double half_span = 12.5;  // degrees each side of the centre
constexpr double span = 2.0 * half_span;
// Ticks this close to an edge (degrees) count as on it: they are drawn.
constexpr double edge_slack = 1e-4;

void add_line(heading_tape_shape* out, float x1, float y1, float x2, float y2, uint32_t colour) {
    if (out->vertex_count + 2 > 2 * heading_tape_max_lines)
        return;
    out->vertices[out->vertex_count++] = gui_vertex{x1, y1, 0.0f, colour};
    out->vertices[out->vertex_count++] = gui_vertex{x2, y2, 0.0f, colour};
}

bool inside(double offset) { return offset >= -edge_slack && offset <= span + edge_slack; }

}  // namespace

void build_heading_tape(heading_tape_shape* out, float x, float y, uint32_t colour, float size, float heading) {
    if (!out)
        return;
    out->vertex_count = 0;
    out->label_count = 0;
    const float s = size / 2.0f;
    const float y0 = y - 0.2f * s;
    const float left = x - 0.2f * s;
    const double k = 0.016 * static_cast<double>(s);  // face units per degree
    // The heading at the left edge, in 0..360 degrees.
    double h0 = static_cast<double>(heading) * degrees_per_radian - half_span;
    if (std::isfinite(h0) && std::isfinite(k)) {
        h0 = std::fmod(h0, 360.0);
        if (h0 < 0.0)
            h0 += 360.0;
        if (h0 >= 360.0)
            h0 -= 360.0;
        // The multiple of 10 at or below h0 and its offset from the left
        // edge in degrees (at or left of the edge).
        int32_t v = static_cast<int32_t>(h0 / 10.0) * 10;
        const double first = static_cast<double>(v) - h0;
        // Long ticks and labels every 10 degrees.
        for (int32_t i = 0; i < 4; ++i, v = v + 10 > 359 ? v - 350 : v + 10) {
            const double offset = first + 10.0 * i;
            if (offset > span + edge_slack)
                break;
            if (!inside(offset))
                continue;
            const float p = left + static_cast<float>(offset * k);
            add_line(out, p, y0 + 0.1f * s, p, y0 + 0.15f * s, colour);
            if (out->label_count < heading_tape_max_labels) {
                heading_tape_label& l = out->labels[out->label_count++];
                l.x1 = p - 0.05f * s;
                l.x2 = p + 0.05f * s;
                l.y1 = y0;
                l.y2 = y0 + 0.1f * s;
                l.value = v;
                std::snprintf(l.text, sizeof l.text, "%03d", static_cast<int>(v));
            }
        }
        // Short ticks every 5 degrees from 5 past the first label's place.
        for (int32_t i = 1; i < 8; ++i) {
            const double offset = first + 5.0 * i;
            if (offset > span + edge_slack)
                break;
            if (!inside(offset))
                continue;
            const float p = left + static_cast<float>(offset * k);
            add_line(out, p, y0 + 0.1f * s, p, y0 + 0.13f * s, colour);
        }
    }
    add_line(out, x, y0, x, y0 + 0.18f * s, colour);
}

void draw_heading_tape(float x, float y, uint32_t colour, float size, uint8_t bold, float heading) {
    heading_tape_shape shape;
    build_heading_tape(&shape, x, y, colour, size, heading);
    gfx::device* d = d3d_device;
    if (!d)
        return;
    d->set_material(gui_plain_material);
    d->set_texture(0, nullptr);
    for (int32_t i = 0; i < shape.label_count; ++i) {
        const heading_tape_label& l = shape.labels[i];
        draw_text_box_sized(l.x1, l.y1, l.x2, l.y2, l.text, colour, size, bold, text_centred);
    }
    if (shape.vertex_count >= 2) {
        d->set_fvf(gui_vertex_format);
        d->draw_primitive_up(gfx::pt_linelist, static_cast<uint32_t>(shape.vertex_count / 2), shape.vertices,
                             sizeof(gui_vertex));
    }
}
