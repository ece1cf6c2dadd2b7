/*
 * Shows a read-only month calendar: a top panel with year and month combos and two arrow buttons,
 * and below it a label with the picture of one month. Every change of the shown month goes through
 * RefreshKalendarz: the combos, the arrows and ShowModals all call it. It first limits view_ with
 * LimitCalendar, beeping when the month had to be moved, then sets the combos to match. DrawMonth
 * then paints the whole picture from the day records that LayoutMonth returns and shows it in the
 * label. The positions and colours of the picture come from the calendar model.
 */
#include "editors/calendar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "editors/qt_colour.h"
#include "platform/window_caption.h"
#include "platform/window_keys.h"

namespace pelorin {
namespace {

constexpr int w = CalCellW;
constexpr int h = CalCellH;
// 96 dots per inch divided by 0.0254 metres per inch is about 3779.5, rounded to 3780.
constexpr int dotsPerMeter96 = 3780;  // the picture is laid out for 96 dpi, as the station's screen

QRect rectOf(const CalRect& r) { return {r.left, r.top, r.width, r.height}; }

// A rectangle with corners rounded by 30 by 30 ellipses, outlined with the pen and filled with
// the brush, covering exactly its width and height as the layout counts them.
void roundRect(QPainter& p, const CalRect& r, std::uint32_t pen, std::uint32_t brush) {
  p.setPen(bgr(pen));
  p.setBrush(bgr(brush));
  // The rectangle is drawn one pixel smaller because a one-pixel pen outline of an n-wide QRect
  // covers n + 1 pixels. For a 100-wide cell, drawing it 99 wide keeps the outline within its 100
  // columns. The radius of 15 is half of the 30 by 30 corner ellipse.
  p.drawRoundedRect(QRect(r.left, r.top, r.width - 1, r.height - 1), 15, 15);
}

// Font and pen are set on every call because the painter keeps whatever state the previous call
// left.
void text(QPainter& p, const QFont& f, std::uint32_t colour, const QRect& r, int flags, const QString& s) {
  p.setFont(f);
  p.setPen(bgr(colour));
  p.drawText(r, flags, s);
}

// Paints a 48 by 48 grey triangle, pointing left or right, on a transparent pixmap and returns it
// as an icon. With no pen set, only the antialiased fill is drawn.
QIcon arrow(bool left) {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(bgr(0x606060));
  const QPolygonF tri =
      left ? QPolygonF{{34, 6}, {10, 24}, {34, 42}} : QPolygonF{{14, 6}, {38, 24}, {14, 42}};
  p.drawPolygon(tri);
  return QIcon(pm);
}

}  // namespace

TFormKalendarz::TFormKalendarz(QWidget* parent, std::function<void()> beep)
    : QDialog(parent), beep_(beep ? std::move(beep) : [] { QApplication::beep(); }) {
  setObjectName(QStringLiteral("TFormKalendarz"));
  setWindowTitle(QStringLiteral("Kalendarz"));
  nameAfterCaption(this);
  setModal(true);
  setFixedSize(800, 673);
  setFont(pointFont(FontFace::Tahoma, 8));
  buildLayout();
  enterPressesOnlyTheDefault(*this);  // the month arrows are no default
}

void TFormKalendarz::buildLayout() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("pTop"));
  panel->setGeometry(0, 0, 800, 73);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, bgr(CalPanel));
  panel->setPalette(pal);

  // The combo lists 2014..2020, so an item's index is always the year minus 2014. The activated
  // handler and RefreshKalendarz both depend on that mapping.
  cRok = new QComboBox(panel);
  // No label stands beside the year and the month: each is heard as what it chooses.
  cRok->setObjectName(QStringLiteral("cRok"));
  cRok->setAccessibleName(QStringLiteral("Rok"));
  for (int y = 2014; y <= 2020; ++y) cRok->addItem(QString::number(y));
  cRok->setFont(pixelFont(FontFace::Tahoma, 32, FontWeight::Bold));
  // The style's own frame (rounded corners) and arrow: a style sheet's border would take the arrow.
  cRok->setGeometry(8, 12, 150, 50);

  cMiesiac = new QComboBox(panel);
  cMiesiac->setObjectName(QStringLiteral("cMiesiac"));
  cMiesiac->setAccessibleName(QStringLiteral("Miesiąc"));
  // Items follow CalendarMonthNames, so index 0 is month 1.
  for (std::string_view m : CalendarMonthNames()) cMiesiac->addItem(qs(m));
  cMiesiac->setFont(pixelFont(FontFace::Tahoma, 32));
  cMiesiac->setMaxVisibleItems(12);
  cMiesiac->setGeometry(166, 12, 300, 50);

  bLeft = new QPushButton(panel);
  bLeft->setObjectName(QStringLiteral("bLeft"));
  bLeft->setAccessibleName(QStringLiteral("Poprzedni miesiąc"));  // a picture of an arrow only
  bLeft->setIcon(arrow(true));
  bLeft->setIconSize(QSize(48, 48));
  bLeft->setFlat(true);
  bLeft->setGeometry(600, 0, 100, 73);
  bRight = new QPushButton(panel);
  bRight->setObjectName(QStringLiteral("bRight"));
  bRight->setAccessibleName(QStringLiteral("Następny miesiąc"));
  bRight->setIcon(arrow(false));
  bRight->setIconSize(QSize(48, 48));
  bRight->setFlat(true);
  bRight->setGeometry(700, 0, 100, 73);

  Img = new QLabel(this);
  Img->setObjectName(QStringLiteral("Img"));  // the month's picture, heard as the month it shows
  Img->setGeometry(0, 73, 800, 600);
  Img->setScaledContents(true);

  connect(bLeft, &QPushButton::clicked, this, [this] { bLeftClick(); });
  connect(bRight, &QPushButton::clicked, this, [this] { bRightClick(); });
  // activated fires only on a choice by the user, not when the code sets an index, so the refresh
  // below cannot call itself.
  connect(cMiesiac, &QComboBox::activated, this, [this](int index) {
    view_.Miesiac = index + 1;
    RefreshKalendarz();
  });
  connect(cRok, &QComboBox::activated, this, [this](int index) {
    view_.Rok = 2014 + index;
    RefreshKalendarz();
  });
}

// The month is drawn before exec(), so the dialog opens already showing it; exec() blocks until
// the dialog is closed.
void TFormKalendarz::ShowModals(int smRok, int smMiesiac) {
  view_ = CalendarAt(smRok, smMiesiac);
  RefreshKalendarz();
  exec();
}

// The step can leave the 2014..2020 range; RefreshKalendarz brings the view back inside it and
// beeps.
void TFormKalendarz::bLeftClick() {
  view_ = PreviousMonth(view_);
  RefreshKalendarz();
}

void TFormKalendarz::bRightClick() {
  view_ = NextMonth(view_);
  RefreshKalendarz();
}

// The view is limited before the combo indexes are set, so both indexes fall inside their lists;
// for December 2020 they become 6 and 11. The blockers keep the combos silent while their indexes
// are set.
void TFormKalendarz::RefreshKalendarz() {
  const CalendarLimit limited = LimitCalendar(view_);
  view_ = limited.view;
  if (limited.beep) beep_();
  const QSignalBlocker a(cRok), b(cMiesiac);
  cRok->setCurrentIndex(view_.Rok - 2014);
  cMiesiac->setCurrentIndex(view_.Miesiac - 1);
  DrawMonth();
}

void TFormKalendarz::DrawMonth() {
  // 24-bit colour in 32-bit pixels: Qt paints text into these many times faster than into
  // packed 24-bit ones, and the colours are the same.
  QImage img(CalPictureWidth, CalPictureHeight, QImage::Format_RGB32);
  img.setDotsPerMeterX(dotsPerMeter96);
  img.setDotsPerMeterY(dotsPerMeter96);
  img.fill(bgr(CalBackground));
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    auto lineHeight = [](const QFont& f) { return QFontMetrics(f).height(); };

    // Legend.
    roundRect(p, CalLegendBox, 0x606060, 0xE0E0E0);
    const int b = CalLegendBox.left, t = CalLegendBox.top;
    const QFont a9b = pointFont(FontFace::Arial, 9, FontWeight::Bold);
    const QFont a8 = pointFont(FontFace::Arial, 8);
    const QFont a8b = pointFont(FontFace::Arial, 8, FontWeight::Bold);
    // The legend rows are placed at multiples of the line height of their fonts, measured from the
    // top of the legend box.
    const int L9 = lineHeight(a9b), L8 = lineHeight(a8);
    auto at = [&](const QFont& f, std::uint32_t colour, int x, int y, const QString& s) {
      text(p, f, colour, QRect(x, y, 600, 60), Qt::AlignLeft | Qt::AlignTop, s);
    };
    at(a9b, 0x000000, b + 12, t + 3, QStringLiteral("Legenda"));
    at(a8, 0x404040, b + 15, t + 6 + L9, QStringLiteral("O - Powszednie"));
    at(a8, 0x808080, b + 15, t + 6 + 2 * L8, QStringLiteral("O - Soboty"));
    at(a8, 0x0030C0, b + 15, t + 6 + 3 * L8, QStringLiteral("O - Niedziele"));
    at(a8b, 0x0040E0, b + 15, t + 6 + 4 * L8, QStringLiteral("O - Święta"));
    // The school-holiday legend starts one cell width plus 30 pixels right of the box's left edge.
    // Its rows are one pixel tighter than the Arial 8 line height: with a 14-pixel line they fall
    // at t + 2 + 13·k.
    const int L = L8 - 1, x = b + 30 + w;
    at(a8b, CalSchoolFree, x, t + 2, QStringLiteral("Ferie zimowe"));
    const std::array<QString, 5> legend{
        QStringLiteral("Ferie A: dolnośląskie, mazowieckie, opolskie, zachodniopomorskie"),
        QStringLiteral("Ferie B: podlaskie, warmińsko-mazurskie"),
        QStringLiteral("Ferie C: lubelskie, łódzkie, podkarpackie, pomorskie, śląskie"),
        QStringLiteral("Ferie D: kujawsko-pomorskie, lubuskie, małopolskie, świętokrzyskie, wielkopolskie"),
        QStringLiteral("Dni w błękitnej obwódce są dniami wonymi od zajęć szkolnych")};
    // Row 0 holds the heading, and rows 1..5 hold legend[0..4].
    for (int k = 1; k <= 5; ++k)
      at(a8, CalSchoolFree, x, t + 2 + k * L, legend[static_cast<std::size_t>(k - 1)]);

    // Day names.
    const QFont v24 = pointFont(FontFace::Verdana, 24);
    // Each of the seven columns takes its name, colour and brush by its column index.
    for (int c = 0; c < 7; ++c) {
      roundRect(p, DayNameCell(c), 0xB0B0B0, DayNameBrush(c));
      text(p, v24, coldni[static_cast<std::size_t>(c)], rectOf(DayNameCell(c)),
           Qt::AlignCenter | Qt::TextSingleLine, qs(dni[static_cast<std::size_t>(c)]));
    }

    // Days.
    const QFont v24b = pointFont(FontFace::Verdana, 24, FontWeight::Bold);
    const QFont t10 = pointFont(FontFace::Tahoma, 10);
    const QFont narrow8 = pointFont(FontFace::ArialNarrow, 8);
    // The sun times box is as wide as " 00:00" and is right-aligned within that width. This keeps
    // sunrise and sunset at the left of the cell while the day number stands at the right.
    const int sunWidth = QFontMetrics(t10).horizontalAdvance(QStringLiteral(" 00:00"));
    for (const CalendarDay& d : LayoutMonth(view_.Rok, view_.Miesiac)) {
      // Grid row 0 holds the day names, so a day in week row r is drawn at y = (r + 1)·h.
      const int c = d.column, r = d.weekRow, B = d.bottom;
      // The border is drawn first, and the cell is then painted over it, so only a ring of the
      // school-free colour shows around the day.
      if (d.schoolFree) roundRect(p, d.border, 0x000000, CalSchoolFree);
      roundRect(p, d.cell, d.pen, d.brush);
      text(p, d.numberBold ? v24b : v24, d.numberColour, QRect(c * w + 10, (r + 1) * h + 10, w - 20, h - 10),
           Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, QString::number(d.day));
      text(p, t10, d.sunColour, QRect(c * w + 10, (r + 1) * h + 10, sunWidth, h - 10),
           Qt::AlignRight | Qt::AlignTop, qs(d.sunrise) + QLatin1Char('\n') + qs(d.sunset));
      if (d.holiday) {
        const QFontMetrics fm(narrow8);
        // A line's height as the wrapped name is laid out (a pixel more than the font's rounded height).
        const int H3 = 3 * fm.boundingRect(QRect(0, 0, w, h), Qt::AlignLeft, QStringLiteral("Óg")).height();
        const QString name = qs(d.holidayName);
        const int H =
            fm.boundingRect(QRect(0, 0, w - 20, 1000), Qt::AlignHCenter | Qt::TextWordWrap, name).height();
        // The block ends a few pixels above the bottom edge B, so a three-line name stays inside the
        // cell's border and its rounded corners rather than running across them.
        const int bottom = B - 4;
        // A name shorter than three lines is centred within the band. With H3 = 45 and a one-line
        // H = 15, top = bottom − (22 + 7) = bottom − 29. A name of three or more lines starts at
        // the top of the band.
        const int top = H < H3 ? bottom - (H3 / 2 + H / 2) : bottom - H3;
        text(p, narrow8, CalHolidayText, QRect(c * w + 10, top, w - 20, bottom - top),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
      } else {
        // A day without a holiday shows its name-day line, whose bottom sits 10 pixels above B.
        const int l = lineHeight(narrow8);
        text(p, narrow8, 0x000000, QRect(c * w + 10, B - 10 - l, w - 20, l),
             Qt::AlignCenter | Qt::TextSingleLine, qs(d.names));
      }
      // The school-holiday text sits one line above the name-day line, so the two never overlap.
      if (!d.schoolText.empty()) {
        const int l = lineHeight(a8b);
        text(p, a8b, CalSchoolFree, QRect(c * w + 10, B - 10 - 2 * l, w - 20, l),
             Qt::AlignCenter | Qt::TextSingleLine, qs(d.schoolText));
      }
    }
  }
  // The visible picture changes once per refresh.
  picture_ = std::move(img);
  // The label's accessible name is updated too, so it always names the month and year shown.
  Img->setPixmap(QPixmap::fromImage(picture_));
  Img->setAccessibleName(QStringLiteral("Kalendarz: %1 %2")
                             .arg(qs(CalendarMonthNames()[static_cast<std::size_t>(view_.Miesiac - 1)]))
                             .arg(view_.Rok));
}

}  // namespace pelorin
