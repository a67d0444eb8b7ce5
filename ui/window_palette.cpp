/*
 * Builds a new palette from fixed colours on each call and returns it by value, applying it to
 * nothing itself. Every role is first set for all widget states, then a few are overridden for
 * disabled widgets.
 */
#include "ui/window_palette.h"

namespace pixloom {

QPalette WindowPalette() {
  const QColor face(212, 208, 200);
  const QColor shadow(128, 128, 128);
  QPalette palette;
  palette.setColor(QPalette::Window, face);
  palette.setColor(QPalette::Button, face);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::ButtonText, Qt::black);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, face);
  palette.setColor(QPalette::Light, Qt::white);
  palette.setColor(QPalette::Midlight, face);
  palette.setColor(QPalette::Mid, shadow);
  palette.setColor(QPalette::Dark, shadow);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, shadow);
  palette.setColor(QPalette::Shadow, QColor(64, 64, 64));
  palette.setColor(QPalette::Highlight, QColor(10, 36, 106));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  palette.setColor(QPalette::Link, QColor(0, 0, 255));
  // The two-argument setColor above writes the active, inactive and disabled groups alike, so
  // these overrides must follow it; placed earlier, they would be overwritten and disabled text
  // would be black.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, shadow);
  // Disabled entry fields take the same grey as Window instead of white.
  palette.setColor(QPalette::Disabled, QPalette::Base, face);
  return palette;
}

}  // namespace pixloom
