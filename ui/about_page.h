// The about page: the logo, the version, the credits and the mail link.
#pragma once

#include <QWidget>

class QLabel;
class QTabWidget;

namespace pixloom {

class BevelPanel;
class CreditsScroller;

class AboutPage : public QWidget {
  Q_OBJECT

 public:
  // Added to `pages` as its next page, then filled.
  explicit AboutPage(QTabWidget* pages);

  // The credits scroll only while the page shows.
  void SetCreditsRunning(bool on);

 signals:
  void MailLinkClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BevelPanel* about_panel_ = nullptr;
  QLabel* logo_ = nullptr;
  QLabel* version_label_ = nullptr;
  CreditsScroller* credits_ = nullptr;
  QLabel* mail_link_ = nullptr;
};

}  // namespace pixloom
