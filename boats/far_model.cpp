#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "boats/boat.h"
#include "core/log.h"
#include "core/options.h"
#include "core/resources.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/light.h"
#include "graphics/mesh.h"
#include "graphics/release_frame.h"
#include "graphics/render_state.h"
#include "platform/files.h"
#include "world/floater.h"

// The far model of a boat: its hull rendered from five sides into five
// pictures, on a box fitted to the hull ("boat_1.x"), drawn in place of the
// boat when it is far away.

namespace {

constexpr int face_size = 256;
constexpr float half_pi = 1.57079633f;
constexpr float pi = 3.14159265f;
// Hull boxes thinner than this on an axis cannot be squeezed into the unit
// cube of the renders.
constexpr float min_hull_extent = 1e-3f;

struct far_face {
    const char* file;
    mat4 rotation;
};

// Saves a render target's picture as an A8R8G8B8 DDS file (written to a
// temporary name and renamed).
bool save_target_dds(const gfx::texture* t, const std::string& path) {
    std::vector<uint32_t> argb;
    if (!t || !t->read_argb(0, argb))
        return false;
    gfx::dds_image img;
    img.format = gfx::fmt_a8r8g8b8;
    img.width = t->width();
    img.height = t->height();
    img.levels.emplace_back(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4);
    if (!gfx::convert_from_argb(argb.data(), img.width, img.height, gfx::fmt_a8r8g8b8, img.levels[0].data(),
                                img.width * 4))
        return false;
    return plat::write_file_atomic(path, gfx::write_dds(img));
}

}  // namespace

bool boat::build_far_model() {
    const std::string model_path = folder_file("boat_1.x");
    if (model_path.empty())
        return false;
    {
        std::string existing = model_path;
        if (find_model_file(existing))
            return true;  // made before: never written again
    }
    if (!model_frame)
        return false;
    const vec3 size = hull_max - hull_min;
    const vec3 centre = (hull_min + hull_max) * 0.5f;
    if (!(size.x >= min_hull_extent && size.y >= min_hull_extent && size.z >= min_hull_extent) ||
        !std::isfinite(size.x + size.y + size.z + centre.x + centre.y + centre.z)) {
        log_printf("Boat %s: hull box %g x %g x %g too thin for a far model", name, static_cast<double>(size.x),
                   static_cast<double>(size.y), static_cast<double>(size.z));
        return false;
    }
    gfx::device* dev = d3d_device;
    if (!dev) {
        log_printf("Boat %s: no drawing device for the far model", name);
        return false;
    }

    // 1. The target picture and its drawing surface.
    gfx::texture* target = nullptr;
    gfx::render_to_surface* surface = nullptr;
    if (!check_hresult(dev->create_texture(face_size, face_size, 1, gfx::usage_rendertarget, gfx::fmt_a8r8g8b8,
                                           gfx::pool_default, &target),
                       "far_model", __LINE__) ||
        !check_hresult(dev->create_render_to_surface(face_size, face_size, gfx::fmt_a8r8g8b8, true, gfx::fmt_d16,
                                                     &surface),
                       "far_model", __LINE__)) {
        if (target)
            target->release();
        return false;
    }

    // 3. One white directional light from above, behind the viewer.
    gfx::light sun;
    sun.type = gfx::light_directional;
    sun.diffuse = {1, 1, 1, 1};
    sun.ambient = {0.35f, 0.35f, 0.35f, 1};
    sun.direction = vec3_normalize({0.3f, -0.6f, 1.0f});
    sun.range = 1000.0f;
    const uint32_t light_index = light_pool_take();

    // What the renders change, kept to be put back.
    gfx::light old_light;
    const bool had_light = light_index < light_pool_size && dev->get_light(light_index, old_light) == plat::ok;
    mat4 old_world, old_view, old_projection;
    dev->get_transform(gfx::ts_world, old_world);
    dev->get_transform(gfx::ts_view, old_view);
    dev->get_transform(gfx::ts_projection, old_projection);
    const gfx::viewport old_viewport = dev->get_viewport();
    const mat4 model_local = model_frame->local;
    frame* body = model_frame->parent;
    const mat4 body_world = body ? body->world : mat4{};
    const bool body_in_range = body ? body->in_range : true;
    const vec3 old_eye = eye_position;
    const uint8_t old_culling = culling_disabled;
    const int32_t old_pass = boat_draw_pass;
    // The eye frame carries the boat's light and, in the pilot view, the
    // camera: neither belongs in the pictures.
    const bool eye_enabled = eye_frame ? eye_frame->enabled : false;
    const bool far_enabled = far_model ? far_model->enabled : false;

    // 2. The hull squeezed into the unit cube around the origin.
    const mat4 squeeze = mat4_scaling(1.0f / size.x, 1.0f / size.y, 1.0f / size.z) *
                         mat4_translation(-centre.x / size.x, -centre.y / size.y, -centre.z / size.z);
    const far_face faces[5] = {
        {"fr_1.dds", mat4_rotation_y(pi)},
        {"bk_1.dds", mat4_rotation_y(0)},
        {"rt_1.dds", mat4_rotation_y(half_pi)},
        {"lf_1.dds", mat4_rotation_y(-half_pi)},
        {"tp_1.dds", mat4_rotation_x(-half_pi)},
    };
    int written = 0;
    for (const far_face& face : faces) {
        if (!check_hresult(surface->begin_scene(target), "far_model", __LINE__))
            continue;
        const mat4 identity;
        dev->set_transform(gfx::ts_view, identity);
        dev->set_transform(gfx::ts_world, identity);
        dev->set_transform(gfx::ts_projection, mat4_ortho_lh(1.05f, 1.05f, 1.0f, 100.0f));
        dev->clear(gfx::clear_target | gfx::clear_zbuffer, 0x00000000u, 1.0f, 0);
        set_render_states(true);
        if (light_index < light_pool_size) {
            dev->set_light(light_index, sun);
            dev->light_enable(light_index, true);
        }

        // The boat sits 10 units in front of the eye.
        model_frame->local = squeeze * face.rotation * mat4_translation(0, 0, 10.0f);
        if (body) {
            body->world = mat4{};
            body->in_range = true;
        }
        far_model_rendering = 1;
        culling_disabled = 1;
        eye_position = {0, 0, 0};
        boat_draw_pass = 0;
        if (eye_frame)
            eye_frame->enabled = false;
        if (far_model)
            far_model->enabled = false;
        model_frame->update_transform();
        model_frame->render();
        if (eye_frame)
            eye_frame->enabled = eye_enabled;
        if (far_model)
            far_model->enabled = far_enabled;
        far_model_rendering = 0;
        culling_disabled = old_culling;
        eye_position = old_eye;
        boat_draw_pass = old_pass;
        if (light_index < light_pool_size)
            dev->light_enable(light_index, false);

        surface->end_scene();
        const std::string path = folder_file(face.file);
        if (save_target_dds(target, path))
            ++written;
        else
            log_printf("Failed to write %s", path.c_str());
    }

    // Everything back as it was.
    model_frame->local = model_local;
    if (body) {
        body->world = body_world;
        body->in_range = body_in_range;
    }
    model_frame->update_transform();
    dev->set_transform(gfx::ts_world, old_world);
    dev->set_transform(gfx::ts_view, old_view);
    dev->set_transform(gfx::ts_projection, old_projection);
    dev->set_viewport(old_viewport);
    if (had_light)
        dev->set_light(light_index, old_light);
    light_pool_free(light_index);

    // 5. The surface and the picture go.
    surface->release();
    target->release();
    if (written == 0)
        return false;

    // 6. The built-in box, written as it is.
    const uint8_t* box = nullptr;
    size_t box_size = 0;
    if (!find_resource("BINARY", resource_far_box, &box, &box_size)) {
        log_printf("The far model's box resource is missing");
        return false;
    }
    if (!plat::write_file_atomic(model_path, std::string_view(reinterpret_cast<const char*>(box), box_size))) {
        log_printf("Failed to write %s", model_path.c_str());
        return false;
    }

    // 7. Fitted to the hull box: each vertex from the box's own extents to
    // the boat's. The file holds unscaled values: with "Realistic boat
    // scale" the boat's measures are divided by the world scale first.
    mesh* fit = nullptr;
    if (create_mesh_detached(&fit) != plat::ok)
        return false;
    std::string load_path = model_path;
    bool ok = fit->load(load_path) && fit->model && !fit->model->vertices.empty();
    if (ok) {
        plat::xfile::mesh_data& m = *fit->model;
        plat::xfile::compute_bounds(m);
        const vec3 box_size3 = m.box_max - m.box_min;
        const vec3 box_centre = (m.box_min + m.box_max) * 0.5f;
        const float s = boat_file_scale();
        const vec3 boat_size = size * (1.0f / s);
        const vec3 boat_centre = centre * (1.0f / s);
        const auto fit_axis = [](float p, float bc, float bs, float size_, float centre_) {
            return bs > 0.0f ? (p - bc) / bs * size_ + centre_ : centre_;
        };
        for (plat::xfile::mesh_vertex& v : m.vertices) {
            v.pos.x = fit_axis(v.pos.x, box_centre.x, box_size3.x, boat_size.x, boat_centre.x);
            v.pos.y = fit_axis(v.pos.y, box_centre.y, box_size3.y, boat_size.y, boat_centre.y);
            v.pos.z = fit_axis(v.pos.z, box_centre.z, box_size3.z, boat_size.z, boat_centre.z);
        }
        plat::xfile::compute_bounds(m);
        // 8. Saved over the box just written.
        ok = fit->save(model_path);
    } else {
        log_printf("Failed to load %s", load_path.c_str());
    }
    release_frame(&fit);
    return ok;
}

void boat::reload_far_model() {
    release_frame(&far_model);
    if (!options.use_boat_lod || !model_frame)
        return;
    build_far_model();
    std::string path = folder_file("boat_1.x");
    if (path.empty() || !find_model_file(path))
        return;
    if (create_mesh(model_frame, &far_model) != plat::ok)
        return;
    if (!far_model->load(path)) {
        release_frame(&far_model);
        return;
    }
    // Drawn only by the boat drawing's far branch.
    far_model->enabled = false;
    far_model->has_box = false;
}
