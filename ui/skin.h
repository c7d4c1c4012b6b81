#pragma once

#include <QPalette>

class QApplication;

// The window skin: the application's palette, shifted in hue, saturation
// and brightness. Offsets are those of the three hidden skin sliders: hue
// in degrees (-181..180), saturation and brightness in percent (-101..100).
namespace quorvane::ui {

struct SkinOffsets {
    int hue = 0;
    int saturation = 0;
    int brightness = 0;
};

// The three sliders: hue 0..361 starting at 180, the others 0..201
// starting at 101.
enum class SkinSlider { hue, saturation, brightness };

struct SliderRange {
    int minimum;
    int maximum;
    int initial;
};
SliderRange slider_range(SkinSlider slider);

// `adjust_skin`'s arithmetic: the released slider's offset changes, the
// other two stay.
SkinOffsets adjust_skin(SkinOffsets offsets, SkinSlider slider, int position);

// The start adjustment applied once at start-up.
constexpr SkinOffsets start_skin{180, -14, 10};

QColor shift_colour(const QColor& colour, const SkinOffsets& offsets);
QPalette shift_palette(const QPalette& base, const SkinOffsets& offsets);

// The skin's own palette before any shift.
QPalette base_skin_palette();

// Applies the skin shifted by `offsets` to the whole application.
void apply_skin(const SkinOffsets& offsets);

}  // namespace quorvane::ui
