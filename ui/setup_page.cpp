/*
 * Builds the setup page's controls at fixed pixel positions and translates between them and an
 * Options value. No separate copy of the options is kept: the controls hold the current choices,
 * CurrentOptions reads them and ApplyOptions overwrites them. LastDir has no control here, so it
 * passes through CurrentOptions from the caller and ApplyOptions leaves it alone. A change of
 * palette also runs OnPaletteChoiceChanged, which keeps the keyboard focus rules in step with the
 * selected button.
 */
#include "ui/setup_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <limits>

#include "core/system/build_info.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace pixloom {

// Each control is given the page or one of its group boxes as parent, so Qt deletes them with the
// page and the raw pointers need no cleanup.
SetupPage::SetupPage(QTabWidget* pages, QStyle* group_style) {
  setObjectName(QStringLiteral("TabSheet5"));
  pages->addTab(this, QStringLiteral("Setup"));
  setAutoFillBackground(true);

  bitmap_association_group_ = MakeGroupBox(this, "GroupBox2", QStringLiteral("Bitmap Association"),
                                           0, 4, 130, 57, group_style);
  SetHint(bitmap_association_group_, "Items in the context menu's");
  // Positions count from the parent's corner, not the page's: this box at 8, 20 in a group placed
  // at 0, 4 lands at 8, 24 on the page. Moving a group therefore carries its boxes along.
  convert_to_1_6_box_ = MakeCheckBox(bitmap_association_group_, "CheckBox1",
                                     QStringLiteral("Convert to 1-6"), 8, 20, 97, 17, true);
  SetHint(convert_to_1_6_box_,
          "If you check this box six items in the contextmenu of a .bmp file\r\n"
          "will be added that convert the .bmp imiditialy to a cat.");
  open_with_box_ = MakeCheckBox(bitmap_association_group_, "CheckBox2",
                                QStringLiteral("Open with Pixloom"), 8, 36, 113, 17, false);
  SetHint(open_with_box_,
          "If you check this box a item in the contextmenu of a .bmp file\r\n"
          "will be added that opens Pixloom and loads your .bmp file.");

  creator_label_ = MakeLabel(this, "Label9", QStringLiteral("Creater Information:"), 4, 72);
  // As wide as to end where the palette group above it ends.
  creator_box_ = Place(new QLineEdit(this), "CreatorInfo", 4, 88, 268, 21);
  // Any text the store holds, not the box's usual 32,767 characters: the next
  // close stores it back as it was read.
  creator_box_->setMaxLength(std::numeric_limits<int>::max());
  // The length limit has to be raised before text goes in, because QLineEdit cuts text that
  // exceeds the limit in force at that moment.
  creator_box_->setText(Utf8(DefaultCreator()));
  SetHint(creator_box_, "Extra info to include in the .Cat file.");

  // The two groups on the right are a few pixels wider than the form had
  // them: in our sans, "Convert black to blue" and "Convert to .Bmp" need
  // that room for their focus frames inside the group's frame.
  palette_group_ = MakeGroupBox(this, "GroupBox3", QStringLiteral("Input Palette"), 136, 4, 136, 77,
                                group_style);
  windows_palette_button_ =
      Place(new QRadioButton(QStringLiteral("Windows palette"), palette_group_), "RadioButton1", 8,
            16, 109, 17);
  SetHint(windows_palette_button_,
          "Use this palette to convert normal\r\nWindows coloured bitmaps.");
  casio_palette_button_ = Place(new QRadioButton(QStringLiteral("Casio palette"), palette_group_),
                                "RadioButton2", 8, 32, 109, 17);
  SetHint(casio_palette_button_, "Use this palette if it is a direct Fa-12X screenshot.");
  WidenToCaption(windows_palette_button_, QStyle::SE_RadioButtonContents,
                 QStyle::SE_RadioButtonFocusRect);
  WidenToCaption(casio_palette_button_, QStyle::SE_RadioButtonContents,
                 QStyle::SE_RadioButtonFocusRect);
  // Checked before the signal is connected, so this first selection doesn't reach the slot; the
  // direct call below sets the initial focus policies instead.
  windows_palette_button_->setChecked(true);
  // One connection covers both buttons: they share a parent and are exclusive, so selecting either
  // one toggles this one too. By the time the signal arrives both buttons already have their new
  // state.
  connect(windows_palette_button_, &QRadioButton::toggled, this,
          &SetupPage::OnPaletteChoiceChanged);
  OnPaletteChoiceChanged();
  black_to_blue_box_ = MakeCheckBox(palette_group_, "CheckBox3",
                                    QStringLiteral("Convert black to blue"), 8, 52, 121, 17, false);
  SetHint(black_to_blue_box_,
          "Check this option if your picture contians black\r\n"
          "what's intended to be blue on the calculator.");

  unloom_group_ =
      MakeGroupBox(this, "UnloomGroupBox", QStringLiteral("Unloom"), 276, 4, 128, 105, group_style);
  display_progress_box_ = MakeCheckBox(unloom_group_, "UnloomDisplayProgressCheckBox",
                                       QStringLiteral("Display Progress"), 8, 16, 97, 17, true);
  SetHint(display_progress_box_,
          "Display the pictures when converting.\r\nThis only works for backups.");
  cat_association_label_ = MakeLabel(unloom_group_, "UnloomAssociateCatLabel",
                                     QStringLiteral(".Cat File Association"), 12, 37);
  convert_to_bmp_box_ = MakeCheckBox(unloom_group_, "UnloomAssociateCatCheckBox",
                                     QStringLiteral("Convert to .Bmp"), 24, 52, 97, 17, true);
  SetHint(convert_to_bmp_box_,
          "Add and item 'Convert to .Bmp' to\r\nthe context menu's of cat-files");
  // This box has an empty caption; a separate label carries the two lines of text. The box ends at
  // 8 + 13 = 21 and the label starts at 26, leaving a gap of 5 pixels.
  delete_temp_backup_box_ =
      MakeCheckBox(unloom_group_, "DelTempBackupFileCheckBox", QString(), 8, 72, 13, 17, true);
  delete_temp_backup_label_ =
      Place(new QLabel(DisplayText("Delete Temporary\r\nBackup File."), unloom_group_),
            "DelTempBackupFileLabel", 26, 72, 84, 26);
  delete_temp_backup_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Widens the label if its font needs more than the planned 84 pixels, and never narrows it: a
  // hint of 97 gives 97, a hint of 70 keeps 84. The height stays as placed.
  delete_temp_backup_label_->resize(
      std::max(delete_temp_backup_label_->width(), delete_temp_backup_label_->sizeHint().width()),
      delete_temp_backup_label_->height());
  SetHint(delete_temp_backup_label_,
          "When converting A backup,\r\nPixloom makes A temporary file.\r\n"
          "You may be interested...");
}

// Reads the controls as they stand, including changes not yet stored. A new option needs a line
// both here and in ApplyOptions, or it won't survive the round trip.
Options SetupPage::CurrentOptions(const std::string& last_dir) const {
  Options options;
  options.convert_to_1_6 = convert_to_1_6_box_->isChecked();
  options.convert_to_x = open_with_box_->isChecked();
  // toStdString encodes as UTF-8, the reverse of the Utf8 call that fills the box.
  options.creator_info = creator_box_->text().toStdString();
  // One flag describes the pair: false means the Casio palette is selected.
  options.windows_colours = windows_palette_button_->isChecked();
  options.black_to_blue = black_to_blue_box_->isChecked();
  options.last_dir = last_dir;
  options.unloom_display_progress = display_progress_box_->isChecked();
  options.convert_to_bmp = convert_to_bmp_box_->isChecked();
  options.delete_temp_backup = delete_temp_backup_box_->isChecked();
  return options;
}

// Overwrites the page's choices as a whole, so a caller changing a single option should start from
// CurrentOptions, not from a fresh Options value.
void SetupPage::ApplyOptions(const Options& options) {
  convert_to_1_6_box_->setChecked(options.convert_to_1_6);
  open_with_box_->setChecked(options.convert_to_x);
  creator_box_->setText(Utf8(options.creator_info));
  // Exactly one of the two is selected: the palette buttons are exclusive,
  // so the one to select is checked and the other follows.
  (options.windows_colours ? windows_palette_button_ : casio_palette_button_)->setChecked(true);
  black_to_blue_box_->setChecked(options.black_to_blue);
  display_progress_box_->setChecked(options.unloom_display_progress);
  convert_to_bmp_box_->setChecked(options.convert_to_bmp);
  delete_temp_backup_box_->setChecked(options.delete_temp_backup);
}

QString SetupPage::CreatorText() const { return creator_box_->text(); }

// Has the same effect as the user ticking the box: the next CurrentOptions reports the new value.
void SetupPage::SetDisplayProgress(bool on) { display_progress_box_->setChecked(on); }

// Of the two palette buttons only the selected one is a tab stop; the arrow
// keys move between them.
void SetupPage::OnPaletteChoiceChanged() {
  // ClickFocus takes the unselected button out of the Tab walk while a mouse click can still focus
  // it.
  windows_palette_button_->setFocusPolicy(windows_palette_button_->isChecked() ? Qt::StrongFocus
                                                                               : Qt::ClickFocus);
  casio_palette_button_->setFocusPolicy(casio_palette_button_->isChecked() ? Qt::StrongFocus
                                                                           : Qt::ClickFocus);
}

// Each call places its second control right after its first, so the pairs must run from front to
// back to form one chain. Both palette buttons are linked, but Tab stops only at the selected one:
// with Casio selected, it goes from the creator box to the Casio button, then to the black to blue
// box.
void SetupPage::SetTabOrder() {
  QWidget::setTabOrder(convert_to_1_6_box_, open_with_box_);
  QWidget::setTabOrder(open_with_box_, creator_box_);
  QWidget::setTabOrder(creator_box_, windows_palette_button_);
  QWidget::setTabOrder(windows_palette_button_, casio_palette_button_);
  QWidget::setTabOrder(casio_palette_button_, black_to_blue_box_);
  QWidget::setTabOrder(black_to_blue_box_, display_progress_box_);
  QWidget::setTabOrder(display_progress_box_, convert_to_bmp_box_);
  QWidget::setTabOrder(convert_to_bmp_box_, delete_temp_backup_box_);
}

}  // namespace pixloom
