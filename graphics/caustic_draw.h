#pragma once

#include "core/options.h"
#include "graphics/render_state.h"
#include "platform/gfx.h"

// One material of a model drawn with the scene's caustics: as it is when
// `plain` (no caustics show, or the material is not opaque); else, with
// "Caustic Lighting" off, the caustic pattern as the texture of an
// untextured material or modulating the material's own texture; with it
// on, the model as it is and the pattern added over it. `draw` draws the
// material's part of the model once the states are set; every state is
// put back for the next material.
template <class Draw>
void draw_material_with_caustics(gfx::device* dev, const gfx::material& m, gfx::texture* tex, bool plain, Draw draw) {
    if (plain) {
        dev->set_material(m);
        dev->set_texture(0, tex);
        draw();
    } else if (!options.underwater_caustic_light && !tex) {
        // The caustic pattern as the texture.
        dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_count2);
        dev->set_texture_stage_state(0, gfx::tss_texcoordindex, gfx::tci_cameraspaceposition);
        dev->set_transform(gfx::ts_texture0, caustic_texture_matrix);
        dev->set_material(m);
        dev->set_texture(0, caustic_wave_texture());
        draw();
        dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_disable);
        dev->set_texture_stage_state(0, gfx::tss_texcoordindex, 0);
        dev->set_transform(gfx::ts_texture0, identity_texture_matrix);
    } else if (!options.underwater_caustic_light) {
        // The caustic pattern modulating the model's own texture.
        dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_modulate);
        dev->set_texture_stage_state(1, gfx::tss_colorarg1, gfx::ta_texture);
        dev->set_texture_stage_state(1, gfx::tss_colorarg2, gfx::ta_current);
        dev->set_texture_stage_state(1, gfx::tss_alphaop, gfx::top_modulate);
        dev->set_texture_stage_state(1, gfx::tss_alphaarg1, gfx::ta_current);
        dev->set_texture_stage_state(1, gfx::tss_alphaarg2, gfx::ta_diffuse);
        dev->set_texture_stage_state(1, gfx::tss_texturetransformflags, gfx::ttff_count2);
        dev->set_texture_stage_state(1, gfx::tss_texcoordindex, gfx::tci_cameraspaceposition);
        dev->set_transform(gfx::ts_texture1, caustic_texture_matrix);
        dev->set_material(m);
        dev->set_texture(0, tex);
        dev->set_texture(1, caustic_wave_texture());
        draw();
        dev->set_texture_stage_state(0, gfx::tss_colorop, gfx::top_modulate);
        dev->set_texture_stage_state(0, gfx::tss_colorarg1, gfx::ta_texture);
        dev->set_texture_stage_state(0, gfx::tss_colorarg2, gfx::ta_current);
        dev->set_texture_stage_state(0, gfx::tss_alphaop, gfx::top_modulate);
        dev->set_texture_stage_state(0, gfx::tss_alphaarg1, gfx::ta_texture);
        dev->set_texture_stage_state(0, gfx::tss_alphaarg2, gfx::ta_current);
        dev->set_texture_stage_state(1, gfx::tss_colorop, gfx::top_disable);
        dev->set_texture_stage_state(1, gfx::tss_alphaop, gfx::top_disable);
        dev->set_texture_stage_state(1, gfx::tss_texturetransformflags, gfx::ttff_disable);
        dev->set_texture_stage_state(1, gfx::tss_texcoordindex, 0);
        dev->set_transform(gfx::ts_texture1, identity_texture_matrix);
    } else {
        // "Caustic Lighting": the model as it is, then the caustic
        // pattern added over it.
        dev->set_material(m);
        dev->set_texture(0, tex);
        draw();
        dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_count2);
        dev->set_texture_stage_state(0, gfx::tss_texcoordindex, gfx::tci_cameraspaceposition);
        dev->set_transform(gfx::ts_texture0, caustic_texture_matrix);
        dev->set_render_state(gfx::rs_srcblend, gfx::blend_srccolor);
        dev->set_render_state(gfx::rs_destblend, gfx::blend_one);
        dev->set_render_state(gfx::rs_fogcolor, 0);
        dev->set_material(caustics_material);
        dev->set_texture(0, caustic_wave_texture());
        draw();
        dev->set_texture_stage_state(0, gfx::tss_texturetransformflags, gfx::ttff_disable);
        dev->set_texture_stage_state(0, gfx::tss_texcoordindex, 0);
        dev->set_transform(gfx::ts_texture0, identity_texture_matrix);
        dev->set_render_state(gfx::rs_srcblend, gfx::blend_srcalpha);
        dev->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
        dev->set_render_state(gfx::rs_fogcolor, fog_color);
    }
}
