// The setup page: the options, as stored between runs (all but LastDir,
// which the window keeps).
#pragma once

#include <QWidget>

#include "os_integration/settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStyle;
class QTabWidget;

namespace pixloom {

class SetupPage : public QWidget {
  Q_OBJECT

 public:
  // Added to `pages` as its next page, then filled; the group boxes are
  // drawn in `group_style`.
  SetupPage(QTabWidget* pages, QStyle* group_style);

  // The options as the controls stand; `last_dir` is passed through.
  Options CurrentOptions(const std::string& last_dir) const;
  // Sets every control from `options` (all but last_dir).
  void ApplyOptions(const Options& options);
  // The creator box's text as the user typed it.
  QString CreatorText() const;
  void SetDisplayProgress(bool on);
  // Tab walks the controls from top left to bottom right, group by group.
  void SetTabOrder();

 private slots:
  void OnPaletteChoiceChanged();

 private:
  QGroupBox* bitmap_association_group_ = nullptr;
  QCheckBox* convert_to_1_6_box_ = nullptr;
  QCheckBox* open_with_box_ = nullptr;
  QLabel* creator_label_ = nullptr;
  QLineEdit* creator_box_ = nullptr;
  QGroupBox* palette_group_ = nullptr;
  QRadioButton* windows_palette_button_ = nullptr;
  QRadioButton* casio_palette_button_ = nullptr;
  QCheckBox* black_to_blue_box_ = nullptr;
  QGroupBox* unloom_group_ = nullptr;
  QCheckBox* display_progress_box_ = nullptr;
  QLabel* cat_association_label_ = nullptr;
  QCheckBox* convert_to_bmp_box_ = nullptr;
  QCheckBox* delete_temp_backup_box_ = nullptr;
  QLabel* delete_temp_backup_label_ = nullptr;
};

}  // namespace pixloom
