/*
 * Builds the about dialog: a fixed-size window filled by one rich-text label and one button that
 * closes it. The label shows the program name and release, a short description, and two credit
 * tables. Both tables are generated from the constant arrays below, with every value HTML-escaped.
 * text() hands back that label's markup.
 */
#include "editors/about_form.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editors/editor_look.h"
#include "platform/window_caption.h"
#include "platform/window_keys.h"

namespace pelorin {
namespace {

// One row of a credit table: the component's name, what the program uses it for, and its licence,
// all UTF-8 literals.
struct Credit {
  const char* name;
  const char* use;
  const char* licence;
};

// What the program is built with and draws with; the test and build tools are not shipped.
constexpr Credit kLibraries[] = {
    {"Qt 6", "okna, grafika, sieć", "LGPL 3.0"},
    {"Boost.Beast", "strona stanu", "Boost Software License 1.0"},
    {"cpp-httplib", "pogoda", "MIT"},
    {"OpenSSL", "połączenie HTTPS", "Apache 2.0"},
    {"eSpeak NG", "synteza mowy", "GPL 3.0"},
    {"LAME", "kodowanie MP3", "LGPL 2.0"},
    {"mpg123", "odtwarzanie MP3", "LGPL 2.1"},
    {"SDL 2", "wyjście dźwięku", "zlib"},
    {"ICU", "kolejność alfabetyczna", "Unicode License v3"},
    {"zlib", "kompresja", "zlib"},
    {"libpng, libjpeg-turbo", "obrazy PNG i JPEG", "libpng, IJG/BSD"},
};
constexpr Credit kFonts[] = {
    {"Tahoma (Wine)", "okna", "LGPL 2.1"},
    {"DejaVu Sans (Condensed)", "okna, kalendarz", "licencja Bitstream Vera"},
    {"Liberation Sans (Narrow)", "kalendarz", "SIL Open Font License 1.1"},
};

// Returns one table row per entry in [begin, end), or an empty string for an empty range. The
// columns come out as name, licence, use, which is not the order of the struct's fields: %2 takes
// the licence and %3 the use. Each value is escaped so that a '&' or '<' in a name cannot break
// the table markup.
QString creditRows(const Credit* begin, const Credit* end) {
  QString rows;
  for (const Credit* c = begin; c != end; ++c) {
    rows +=
        QStringLiteral("<tr><td><b>%1</b>&nbsp;&nbsp;</td><td><i>%2</i>&nbsp;&nbsp;</td><td>%3</td></tr>")
            .arg(QString::fromUtf8(c->name).toHtmlEscaped(), QString::fromUtf8(c->licence).toHtmlEscaped(),
                 QString::fromUtf8(c->use).toHtmlEscaped());
  }
  return rows;
}

}  // namespace

// The window is fixed at 527 by 506 pixels. Zero margins and zero spacing let the label reach
// every edge of the window.
TFormAbout::TFormAbout(const QString& program, const QString& release, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("Informacja"));
  nameAfterCaption(this);
  setFixedSize(527, 506);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  rtfText = new QLabel(this);
  nameControl(rtfText, QStringLiteral("rtfText"), QStringLiteral("Informacja"));
  rtfText->setTextFormat(Qt::RichText);
  // The description breaks its own lines with <br>, so wrapping is off and each line stays as
  // written.
  rtfText->setWordWrap(false);
  rtfText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  rtfText->setMargin(12);
  rtfText->setFont(tahomaFont(11));
  // Without auto-fill the label paints no background, and the cream colour set in the palette
  // below would not show.
  rtfText->setAutoFillBackground(true);
  QPalette cream = rtfText->palette();
  cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
  rtfText->setPalette(cream);
  // Both tables are put in by arg() after the escaped program and release, so %3 and %4 receive
  // markup that has already been built.
  rtfText->setText(
      QStringLiteral("<h2>%1</h2><p>Wersja %2</p>"
                     "<p>Program nadzoruje wyświetlacze informacji pasażerskiej dworca autobusowego:<br>"
                     "prowadzi rozkład jazdy, rysuje tablice dziewięciu stanowisk i wyświetlacze hali,<br>"
                     "wysyła je do sterowników LED, odczytuje zapowiedzi odjazdów<br>"
                     "i udostępnia stan dworca w sieci stacji.</p>"
                     "<p><b>Biblioteki</b></p><table cellspacing=2>%3</table>"
                     "<p><b>Czcionki</b></p><table cellspacing=2>%4</table>")
          .arg(program.toHtmlEscaped(), release.toHtmlEscaped(),
               creditRows(std::begin(kLibraries), std::end(kLibraries)),
               creditRows(std::begin(kFonts), std::end(kFonts))));
  root->addWidget(rtfText, 1);

  auto* btnWyjdz = new QPushButton(QStringLiteral("Wyjdź"), this);
  nameControl(btnWyjdz, QStringLiteral("btnWyjdz"), QStringLiteral("Wyjdź"));
  // At 514 pixels the button almost spans the 527-pixel window; it is centred, with 4 pixels of
  // space kept below it.
  btnWyjdz->setFixedSize(514, 34);
  btnWyjdz->setFont(tahomaFont(21));
  root->addWidget(btnWyjdz, 0, Qt::AlignHCenter);
  root->addSpacing(4);
  connect(btnWyjdz, &QPushButton::clicked, this, &QDialog::accept);
  enterPressesOnlyTheDefault(*this);
}

// Returns the text exactly as set on the label, HTML tags included.
QString TFormAbout::text() const { return rtfText->text(); }

}  // namespace pelorin
