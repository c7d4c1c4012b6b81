/*
 * Builds the application palette for the skin. base_skin_palette gives fixed warm colours,
 * shift_palette runs every colour group and role through shift_colour, and apply_skin installs the
 * result for the whole application. Slider positions become offsets through adjust_skin, and
 * slider_range gives each slider's limits and start. Each apply starts again from the base
 * palette, so offsets from earlier calls do not add up.
 */
#include "ui/skin.h"

#include <QApplication>
#include <algorithm>

namespace quorvane::ui {

SliderRange slider_range(SkinSlider slider) {
    return slider == SkinSlider::hue ? SliderRange{0, 361, 180} : SliderRange{0, 201, 101};
}

SkinOffsets adjust_skin(SkinOffsets offsets, SkinSlider slider, int position) {
    switch (slider) {
        case SkinSlider::hue:
            // Position 0 gives -181 and 361 gives 180, the hue offset range.
            offsets.hue = position - 181;
            break;
        case SkinSlider::saturation:
            // Position 0 gives -101, 101 gives 0 and 201 gives 100.
            offsets.saturation = position - 101;
            break;
        case SkinSlider::brightness:
            offsets.brightness = position - 101;
            break;
    }
    return offsets;
}

// Hue turns round the circle; saturation and brightness move by a percentage
// of the way to their limit (towards 0 for negative offsets, towards 255 for
// positive ones), so grey stays grey and white stays white at 0.
QColor shift_colour(const QColor& colour, const SkinOffsets& offsets) {
    // The percent is clamped to -100..100 first, and integer division truncates. Value 200 at +10
    // percent: limit 55, adds 5, gives 205. Value 100 at -14 percent: limit 100, takes 14, gives
    // 86.
    auto scale = [](int value, int percent) {
        const int clamped = std::clamp(percent, -100, 100);
        const int limit = clamped < 0 ? value : 255 - value;
        return std::clamp(value + limit * clamped / 100, 0, 255);
    };
    const QColor hsv = colour.toHsv();
    // Achromatic colours report hue -1 and keep it; other hues wrap into 0..359, the added 360
    // handling negative remainders: hue 10 with offset -181 gives -171, then 189.
    const int hue = hsv.hsvHue() < 0 ? -1 : ((hsv.hsvHue() + offsets.hue) % 360 + 360) % 360;
    // Alpha is carried over from the source colour unchanged.
    return QColor::fromHsv(hue, scale(hsv.hsvSaturation(), offsets.saturation),
                           scale(hsv.value(), offsets.brightness), colour.alpha())
        .toRgb();
}

QPalette shift_palette(const QPalette& base, const SkinOffsets& offsets) {
    QPalette shifted = base;
    // Every group and role is shifted, including roles the base palette left at their defaults.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            shifted.setColor(g, r, shift_colour(base.color(g, r), offsets));
        }
    }
    return shifted;
}

// A warm light skin; the start adjustment turns it to a cool blue.
QPalette base_skin_palette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(244, 236, 226));
    palette.setColor(QPalette::WindowText, QColor(40, 30, 20));
    palette.setColor(QPalette::Base, QColor(255, 252, 248));
    palette.setColor(QPalette::AlternateBase, QColor(246, 238, 228));
    palette.setColor(QPalette::Text, QColor(30, 24, 18));
    palette.setColor(QPalette::Button, QColor(238, 224, 208));
    palette.setColor(QPalette::ButtonText, QColor(40, 30, 20));
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(196, 110, 52));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(170, 90, 20));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 248, 230));
    palette.setColor(QPalette::ToolTipText, QColor(40, 30, 20));
    palette.setColor(QPalette::PlaceholderText, QColor(140, 120, 100));
    palette.setColor(QPalette::Light, QColor(255, 250, 244));
    palette.setColor(QPalette::Midlight, QColor(240, 228, 214));
    palette.setColor(QPalette::Mid, QColor(200, 184, 166));
    palette.setColor(QPalette::Dark, QColor(150, 134, 116));
    palette.setColor(QPalette::Shadow, QColor(60, 50, 40));
    // Disabled text roles get one muted grey, overriding the colours set above for that group
    // only.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(160, 150, 140));
    }
    return palette;
}

void apply_skin(const SkinOffsets& offsets) {
    QApplication::setPalette(shift_palette(base_skin_palette(), offsets));
}

}  // namespace quorvane::ui
