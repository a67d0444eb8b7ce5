/*
 * Fills the about tab at fixed positions: logo, version and credits sit in one bevel panel, the
 * mail line on the page below it. The page decides nothing about mail or tab changes itself: an
 * event filter turns a click on the mail label into MailLinkClicked, and SetCreditsRunning passes
 * the owner's decision on to the scroller.
 */
#include "ui/about_page.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>

#include "core/system/build_info.h"
#include "ui/bevel_panel.h"
#include "ui/credits_scroller.h"
#include "ui/form.h"
#include "ui/window_fonts.h"

namespace pixloom {

AboutPage::AboutPage(QTabWidget* pages) {
  setObjectName(QStringLiteral("TabSheet2"));
  pages->addTab(this, QStringLiteral("About"));
  setAutoFillBackground(true);

  about_panel_ = Place(new BevelPanel(this), "Panel1", 0, 8, 405, 93);
  logo_ = Place(new QLabel(about_panel_), "Image2", 16, 20, 128, 64);
  logo_->setPixmap(QPixmap(QStringLiteral(":/pixloom/logo.png")));
  // The label takes the pixmap's own size in place of the 128 x 64 just set, so the logo is
  // neither cropped nor padded.
  logo_->resize(logo_->pixmap().size());

  version_label_ = new QLabel(QStringLiteral("Version 2.6 (August 10, 2000)"), about_panel_);
  version_label_->setObjectName(QStringLiteral("Label10"));
  version_label_->setFont(VersionFont());
  QPalette highlighted = version_label_->palette();
  highlighted.setColor(QPalette::WindowText, highlighted.color(QPalette::Highlight));
  version_label_->setPalette(highlighted);
  version_label_->move(4, 4);
  version_label_->adjustSize();

  credits_ = Place(new CreditsScroller(about_panel_), "SecretPanel1", 164, 2, 239, 67);

  mail_link_ = new QLabel(QStringLiteral("Mail To ") + Utf8(FeedbackAddress()), this);
  mail_link_->setObjectName(QStringLiteral("Label8"));
  mail_link_->setFont(LinkFont());
  QPalette blue = mail_link_->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  mail_link_->setPalette(blue);
  mail_link_->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal, so the page watches the label's events in eventFilter instead.
  mail_link_->installEventFilter(this);
  mail_link_->move(3, 100);
  mail_link_->adjustSize();
}

void AboutPage::SetCreditsRunning(bool on) {
  if (on)
    credits_->SwitchOn();
  else
    credits_->SwitchOff();
}

bool AboutPage::eventFilter(QObject* watched, QEvent* event) {
  // The link is clicked when the left button goes up over it.
  if (watched == mail_link_ && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The release goes to the label that was pressed even when the pointer has left it, so the
    // position is tested too: dragging off the link before letting go cancels the click.
    if (mouse->button() == Qt::LeftButton &&
        mail_link_->rect().contains(mouse->position().toPoint())) {
      emit MailLinkClicked();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace pixloom
