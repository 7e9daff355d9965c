// Drawing-like text pages read by the program's two readers as the text commands read a pick
// (the built-in recogniser with the shipped classifier, and the outside engine through its
// wrapper) beside Tesseract's own `tesseract` command on the same page: dimension values and
// title-block words, horizontal, turned 90° and in vertical columns, at 200, 300 and 400 dpi,
// clean and speckled. A second, held-out set of pages (the rules are never tuned on it) is
// made with other faces (Noto CJK, the IPA proportional faces, VL Gothic, Sawarabi Mincho,
// Ume Gothic, MotoyaLMaru, DejaVu Serif and Mono, Roboto, Open Sans, Linux Libertine) at 2.5
// to 5 mm, words in rows one to three character widths apart and vertical title blocks of
// many columns. Both sets also hold dimension texts and notes with ±, φ, ° and R, and title
// blocks of two rows of columns (a cell's word and, 16 em down, the word of the cell under
// it) in Japanese and in Japanese and English, notes blocks of 2.5 mm lines at a tight pitch,
// dimension values on their lines upright and turned 90°, and Japanese texts with a line 1
// or 2 mm under, over or after each, the engine reading each text through a pick of its own
// that takes the line beside it. Each case reports character accuracy and the
// share of texts placed within max(1.5 mm, half the text height) of their corner (a column's
// upper left), for the three readers, the share of ± and φ read, and their times (wall and,
// for the three readers, processor seconds a page, and for the engine and the command the
// share of values read as another value: read texts of signs, digits and points that no
// drawn text is, over the drawn texts holding a digit; run it with OMP_THREAD_LIMIT=1
// on a core of its own); a table of every case follows the run. Two kinds are whole sheets
// drawn with their lines, read by the built-in recogniser and the command: a ruled title block
// of two rows of narrow cells, each a vertical word (the built-in recogniser also reads each
// column of cells picked alone), and rows of chained and overall dimensions with extension
// lines, arrowheads and a value's stacked deviations; for them a second table gives the texts
// read exactly in place and the characters read that no dimension holds (kanji, kana).
//
// usage: ocr_drawing_bench [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "rendered_text.h"
#include "ocrsys/textpage.h"
#include "qbase/cp932.h"
#include "rastkit/rastfile.h"
#include "recognition/ocrengine.h"
#include "shell/paths.h"

extern char** environ;

namespace {

enum Kind {
  kDimensions,
  kDimensionsTurned,
  kTitleWords,
  kTitleColumns,
  kSymbols,               // dimensions and notes with ±, φ, ° and R
  kTitleBlock,            // a title block of two rows of columns, Japanese
  kTitleBlockMixed,       // the same in Japanese and English
  kDimensionLines,        // dimension values on their dimension lines, extension lines at either end, one with its
                          // deviations stacked beside it
  kPartsList,             // a ruled parts list, Japanese and English, read cell by cell
  kBoxedTexts,            // Japanese texts, each row in a box
  kTextsOverLines,        // Japanese texts with a line 1 and 2 mm under, over and after each
  kNotes,                 // a notes block of 2.5 mm lines at a tight pitch, Japanese and English
  kDimensionLinesTurned,  // the dimension values on their lines turned 90°
  // Sheets drawn with their lines, read by the built-in recogniser and the command only:
  kRuledColumns,   // a ruled title block of two rows of narrow cells, a vertical word each, also read cell column by
                   // column
  kDimensionPage,  // rows of chained and overall dimensions with extension lines, arrowheads meeting on them,
                   // and a value with stacked deviations
};

bool Sheet(Kind kind) { return kind == kRuledColumns || kind == kDimensionPage; }
bool Vertical(Kind kind) {
  return kind == kTitleColumns || kind == kTitleBlock || kind == kTitleBlockMixed || kind == kRuledColumns;
}
bool Japanese(Kind kind) {
  return kind == kTitleWords || kind == kPartsList || kind == kBoxedTexts || kind == kTextsOverLines || kind == kNotes ||
         Vertical(kind);
}
// The kinds read as Japanese and English rows.
bool MixedRows(Kind kind) {
  return kind == kTitleWords || kind == kTitleBlockMixed || kind == kPartsList || kind == kBoxedTexts ||
         kind == kTextsOverLines || kind == kNotes;
}
// The lines drawn with a kind's rows.
ocrsys::testing::TextSpec::Lines LinesOf(Kind kind) {
  using L = ocrsys::testing::TextSpec::Lines;
  return kind == kDimensionLines || kind == kDimensionLinesTurned ? L::kDimension
         : kind == kPartsList      ? L::kRuled
         : kind == kBoxedTexts     ? L::kBoxed
         : kind == kTextsOverLines ? L::kInTurn
                                   : L::kNone;
}

// A read text: what it says and where it stands, in pixels: the lower left corner of its
// first character in a row, the upper left in a column.
struct Read {
  QString text;
  double x = 0, y = 0;
};

// The truth: each text of the page with its corner and height in pixels.
struct Truth {
  QString text;
  double x = 0, y = 0, height = 0;
  std::size_t row = 0;
};

// The page sets: the tuning set, and the held-out set the rules are only checked on.
enum Set { kTuning, kHeldOut };

// A page's rows, each a list of texts, and the white between neighbouring texts.
struct Rows {
  std::vector<std::vector<QString>> texts;
  std::vector<QString> lines;  // the rows as drawn
};

QString U(const char16_t* text) { return QString::fromUtf16(text); }

// A title block's two rows of cells: each column holds a word of the upper row and, 16 em
// further down (56 mm at 3.5 mm), the word of the cell under it.
Rows TitleBlock(const std::vector<std::pair<const char16_t*, const char16_t*>>& cells) {
  Rows out;
  for (const auto& [upper, lower] : cells) {
    out.texts.push_back({U(upper), U(lower)});
    out.lines.push_back(U(upper) + QString(16 - static_cast<int>(QString::fromUtf16(upper).size()), QChar(0x3000)) +
                        U(lower));
  }
  return out;
}

Rows RowsOf(Set set, Kind kind) {
  if (kind == kDimensionLinesTurned) kind = kDimensionLines;
  Rows out;
  if (kind == kNotes) {
    out.texts = set == kTuning ? std::vector<std::vector<QString>>{{U(u"注記")},
                                                                   {U(u"1. 指示なき面取りはC0.5とする")},
                                                                   {U(u"2. 材質 SS400")},
                                                                   {"3. REMOVE ALL BURRS"},
                                                                   {U(u"4. 表面処理 黒染め")}}
                               : std::vector<std::vector<QString>>{{U(u"注記")},
                                                                   {U(u"1. 指示なき角はR0.5とする")},
                                                                   {U(u"2. 熱処理 焼入れ")},
                                                                   {"3. BREAK SHARP EDGES"},
                                                                   {U(u"4. 材質 S45C")}};
    for (const auto& row : out.texts) out.lines.push_back(row[0]);
    return out;
  }
  if (kind == kDimensionLines || kind == kPartsList || kind == kBoxedTexts || kind == kTextsOverLines) {
    if (kind == kDimensionLines)
      out.texts = set == kTuning
                      ? std::vector<std::vector<QString>>{{U(u"120\u00b10.1")},    {"40"},  {U(u"\u03c625H7")},
                                                          {"50", "+0.1", "-0.05"}, {"1.2"}, {"85"}}
                      : std::vector<std::vector<QString>>{{U(u"80\u00b10.05")},     {"60"},  {U(u"\u03c612H7")},
                                                          {"30", "+0.02", "-0.07"}, {"2.5"}, {"140"}};
    else if (kind == kPartsList)
      out.texts = set == kTuning
                      ? std::vector<std::vector<QString>>{{"1", U(u"ボルト"), "SS400"},
                                                          {"2", U(u"座金"), "S45C"},
                                                          {"3", U(u"軸受"), "SUJ2"}}
                      : std::vector<std::vector<QString>>{
                            {"1", U(u"ナット"), "S45C"}, {"2", U(u"軸"), "SCM435"}, {"3", U(u"歯車"), "SS400"}};
    else
      out.texts = set == kTuning
                      ? std::vector<std::vector<QString>>{{U(u"設計")}, {U(u"図名")}, {U(u"材質")}, {U(u"表面処理")}}
                      : std::vector<std::vector<QString>>{{U(u"検図")}, {U(u"品名")}, {U(u"数量")}, {U(u"熱処理")}};
    // Six rows, one for each place of the line beside it.
    if (kind == kTextsOverLines)
      for (const char16_t* w : set == kTuning ? std::array{u"部品番号", u"重量"} : std::array{u"投影法", u"承認"})
        out.texts.push_back({U(w)});
    // OCR_TUNING_WORDS ("機械,研削") puts other words in the tuning set's boxes, to look for
    // characters the tuning words do not show falling apart (with OCR_TUNING_PAGES, in other faces).
    if (const char* w = std::getenv("OCR_TUNING_WORDS"); w && set == kTuning && kind == kBoxedTexts) {
      out.texts.clear();
      for (const QString& x : QString::fromUtf8(w).split(',')) out.texts.push_back({x});
    }
    for (const auto& row : out.texts)
      // A value with three texts is a value and its deviations, stacked a space after it.
      out.lines.push_back(kind == kDimensionLines && row.size() == 3
                              ? row[0] + ' ' + ocrsys::testing::kStackOpen + row[1] + ocrsys::testing::kStackSplit +
                                    row[2] + ocrsys::testing::kStackClose
                              : QStringList(row.begin(), row.end()).join(QString(8, ' ')));
    return out;
  }
  if (kind == kSymbols) {
    if (set == kTuning)
      out.texts = {{U(u"\u00b10.05"), U(u"\u03c625H7"), "R5", U(u"45\u00b0")},
                   {U(u"50\u00b10.1"), U(u"\u03c612"), "R2.5", U(u"30\u00b0")},
                   {U(u"\u03c68H7"), U(u"120\u00b10.2"), "R0.5", U(u"90\u00b0")}};
    else
      out.texts = {{U(u"\u00b10.02"), U(u"\u03c640H7"), "R3", U(u"60\u00b0")},
                   {U(u"25\u00b10.1"), U(u"\u03c66"), "R12.5", U(u"15\u00b0")},
                   {U(u"\u03c616h6"), U(u"80\u00b10.05"), "R1", U(u"120\u00b0")}};
    for (const auto& row : out.texts) out.lines.push_back(QStringList(row.begin(), row.end()).join(QString(12, ' ')));
    return out;
  }
  if (kind == kTitleBlock)
    return set == kTuning ? TitleBlock({{u"図名", u"品番"}, {u"尺度", u"重量"}, {u"材質", u"表面処理"},
                                        {u"設計", u"熱処理"}, {u"製図", u"改訂"}, {u"承認", u"担当"}})
                          : TitleBlock({{u"図面番号", u"数量"}, {u"品名", u"備考"}, {u"一般公差", u"検図"},
                                        {u"投影法", u"日付"}, {u"部品番号", u"塗装"}, {u"硬度", u"規格"}});
  if (kind == kTitleBlockMixed)
    return set == kTuning ? TitleBlock({{u"図名", u"A3"}, {u"尺度", u"1:2"}, {u"材質", u"SS400"},
                                        {u"設計", u"熱処理"}, {u"普通公差", u"改訂"}, {u"承認", u"担当"}})
                          : TitleBlock({{u"図面番号", u"A4"}, {u"品名", u"S45C"}, {u"一般公差", u"検図"},
                                        {u"投影法", u"1:5"}, {u"部品番号", u"塗装"}, {u"硬度", u"規格"}});
  if (set == kTuning) {
    if (kind == kTitleColumns)  // one text a column
      for (const char16_t* w : {u"図名", u"尺度", u"材質", u"設計", u"製図", u"承認", u"品番", u"重量", u"投影法",
                                u"表面処理", u"熱処理", u"塗装", u"硬度", u"改訂", u"担当", u"年月日"})
        out.texts.push_back({U(w)});
    else if (kind == kTitleWords)
      out.texts = {{U(u"図名"), U(u"尺度"), U(u"材質")},
                   {U(u"設計"), U(u"製図"), "DRAWN"},
                   {"TITLE", "SCALE 1:2", U(u"承認")},
                   {U(u"第三角法"), U(u"縮尺"), U(u"普通公差")},
                   {U(u"熱処理"), U(u"表面処理"), U(u"変更")},
                   {U(u"注記"), U(u"全周溶接"), U(u"指示無き角")},
                   {U(u"個数"), U(u"一二三四五"), U(u"六七八九十")},
                   {U(u"作成"), U(u"審査"), U(u"仕様"), U(u"規格")}};
    else
      out.texts = {{"120.5", "R25", U(u"φ30")}, {"2-M6", U(u"45°")}, {"SCALE 1:2", "7.25", "C1.5"}};
    // Texts of a row stand twelve spaces apart (about three character heights).
    for (const auto& row : out.texts) out.lines.push_back(QStringList(row.begin(), row.end()).join(QString(12, ' ')));
    return out;
  }
  if (kind == kTitleColumns)  // a title block of many narrow columns, one word each
    for (const char16_t* w : {u"図面番号", u"品名", u"材質", u"数量", u"尺度", u"設計", u"製図", u"検図", u"承認",
                              u"日付", u"部品番号", u"表面処理", u"熱処理", u"備考", u"改訂"})
      out.texts.push_back({U(w)});
  else if (kind == kTitleWords)
    out.texts = {{U(u"図面番号"), U(u"尺度 1:2"), U(u"材質 SS400")},
                 {U(u"設計"), U(u"製図"), U(u"検図"), U(u"承認")},
                 {U(u"品名"), U(u"数量 4"), U(u"表面処理"), U(u"備考")}};
  else
    out.texts = {{"120.5", "R25", "2-M6"}, {"SCALE 1:2", "7.25", "C1.5"}, {"MATERIAL SS400", "PART 7"}};
  // Horizontal words one, two and three character widths apart in turn (full-width spaces
  // in Japanese, two spaces a character in Latin text).
  int gap = 0;
  for (const auto& row : out.texts) {
    QString line;
    for (const QString& text : row) {
      if (!line.isEmpty())
        line += kind == kTitleWords ? QString(gap % 3 + 1, QChar(0x3000)) : QString(2 * (gap % 3 + 1), ' ');
      if (!line.isEmpty()) ++gap;
      line += text;
    }
    out.lines.push_back(line);
  }
  return out;
}

// The faces and text heights (mm) of a case's pages: one page on the tuning set, one page a
// face on the held-out set.
std::vector<std::pair<QString, double>> PagesOf(Set set, Kind kind) {
  // OCR_TUNING_PAGES ("IPAMincho:3.5,MotoyaLCedar:2.5") puts pages of other tuning faces in
  // place of the tuning set's own, to look for misreads the tuning pages do not show.
  if (const char* extra = std::getenv("OCR_TUNING_PAGES"); extra && set == kTuning) {
    std::vector<std::pair<QString, double>> out;
    for (const QString& page : QString(extra).split(',', Qt::SkipEmptyParts))
      out.push_back({page.section(':', 0, 0), page.section(':', 1, 1).toDouble()});
    return out;
  }
  // The kinds added with the second face sets: three faces of the tuning set, every face of
  // the held-out set.
  if (kind == kSymbols)
    return set == kTuning ? std::vector<std::pair<QString, double>>{{"DejaVu Sans", 3.5},
                                                                    {"Liberation Serif", 2.5},
                                                                    {"osifont", 5.0}}
                          : std::vector<std::pair<QString, double>>{{"Roboto", 2.5},
                                                                    {"Open Sans", 3.5},
                                                                    {"Linux Libertine O", 5.0},
                                                                    {"DejaVu Serif", 3.5},
                                                                    {"DejaVu Sans Mono", 2.5},
                                                                    {"DejaVu Sans Condensed", 3.5}};
  // The kinds of texts beside lines. The held-out faces are new to the bench again: the faces
  // held out before were looked at and join the tuning set.
  if (kind == kDimensionLines || kind == kDimensionPage)
    return set == kTuning ? std::vector<std::pair<QString, double>>{{"DejaVu Sans", 3.5},
                                                                    {"Liberation Serif", 2.5},
                                                                    {"FreeSans", 3.5},
                                                                    {"Liberation Mono", 2.5},
                                                                    {"Linux Biolinum O", 3.5},
                                                                    {"Roboto Condensed", 5.0}}
                          : std::vector<std::pair<QString, double>>{
                                {"M PLUS 2", 3.5}, {"Linux Libertine Mono O", 2.5}, {"Mplus Code 60", 5.0}};
  if (kind == kDimensionLinesTurned || kind == kDimensionPage) kind = kDimensionLines;
  if (kind == kRuledColumns) kind = kTitleBlock;
  if (kind == kNotes)
    return set == kTuning ? std::vector<std::pair<QString, double>>{{"IPAGothic", 2.5}, {"IPAexMincho", 2.5}}
                          : std::vector<std::pair<QString, double>>{
                                {"M PLUS 1", 2.5}, {"Ume Hy Gothic", 2.5}, {"MotoyaLMaru", 2.5}};
  if (kind == kPartsList || kind == kBoxedTexts || kind == kTextsOverLines)
    return set == kTuning ? std::vector<std::pair<QString, double>>{{"IPAGothic", 3.5},
                                                                    {"IPAexMincho", 5.0},
                                                                    {"IPAexGothic", 3.5},
                                                                    {"Noto Sans Mono CJK JP", 5.0},
                                                                    {"Ume Gothic O5", 3.5}}
                          : std::vector<std::pair<QString, double>>{
                                {"M PLUS 1", 3.5}, {"Ume Mincho", 5.0}, {"Ume Hy Gothic", 3.5}};
  if (kind == kTitleBlock || kind == kTitleBlockMixed)
    return set == kTuning ? std::vector<std::pair<QString, double>>{{"IPAGothic", 3.5},
                                                                    {"IPAexMincho", 5.0},
                                                                    {"Sawarabi Gothic", 3.5}}
                          : std::vector<std::pair<QString, double>>{{"VL Gothic", 3.5},
                                                                    {"Sawarabi Mincho", 5.0},
                                                                    {"Ume Gothic", 3.5},
                                                                    {"MotoyaLMaru", 3.5},
                                                                    {"Noto Sans CJK JP", 5.0},
                                                                    {"IPAPMincho", 3.5}};
  if (set == kTuning) return {{Japanese(kind) ? "IPAGothic" : "DejaVu Sans", 3.5}};
  if (Japanese(kind))
    return {{"Noto Sans CJK JP", 2.5}, {"IPAPMincho", 3.5}, {"Noto Serif CJK JP", 5.0}, {"IPAPGothic", 3.0},
            {"VL Gothic", 3.5},        {"Sawarabi Mincho", 5.0}, {"Ume Gothic", 2.5},     {"MotoyaLMaru", 3.5}};
  return {{"DejaVu Serif", 2.5}, {"DejaVu Sans Mono", 3.5}, {"DejaVu Sans Condensed", 5.0},
          {"Roboto", 3.5},       {"Open Sans", 2.5},        {"Linux Libertine O", 5.0}};
}

// A sheet kind's page in the face and size, and its truth (each text at its ink's upper left
// in a column, lower left in a row; a column of cells, or a row of dimensions, one row of the
// truth); `cells` gets each column of cells' rectangle (mm).
icrtest::Sheet SheetOf(Set set, Kind kind, const QString& family, double mm, int dpi, std::vector<Truth>* truth,
                       std::vector<QRectF>* cells) {
  icrtest::Sheet sheet;
  std::vector<std::size_t> rowOf;  // each drawn text's row of the truth
  if (kind == kRuledColumns) {
    std::vector<std::pair<QString, QString>> columns;
    for (const auto& [upper, lower] :
         set == kTuning ? std::vector<std::pair<const char16_t*, const char16_t*>>{{u"図名", u"品番"},
                                                                                   {u"尺度", u"重量"},
                                                                                   {u"材質", u"表面処理"},
                                                                                   {u"設計", u"熱処理"},
                                                                                   {u"製図", u"改訂"},
                                                                                   {u"承認", u"担当"},
                                                                                   {u"投影法", u"塗装"},
                                                                                   {u"硬度", u"年月日"},
                                                                                   {u"作成", u"審査"},
                                                                                   {u"仕様", u"規格"},
                                                                                   {u"変更", u"個数"},
                                                                                   {u"注記", u"縮尺"}}
                        : std::vector<std::pair<const char16_t*, const char16_t*>>{{u"図面番号", u"数量"},
                                                                                   {u"品名", u"備考"},
                                                                                   {u"一般公差", u"検図"},
                                                                                   {u"日付", u"部品番号"},
                                                                                   {u"照査", u"工程"},
                                                                                   {u"材料", u"寸法"},
                                                                                   {u"仕上", u"処理"},
                                                                                   {u"番号", u"名称"},
                                                                                   {u"単位", u"質量"},
                                                                                   {u"検査", u"出図"},
                                                                                   {u"図番", u"版数"},
                                                                                   {u"客先", u"納期"}})
      columns.push_back({U(upper), U(lower)});
    sheet = icrtest::TitleColumnsSheet(columns, family, mm, dpi, cells);
    for (std::size_t k = 0; k < 2 * columns.size(); ++k) rowOf.push_back(k / 2);
  } else {
    using D = icrtest::Dimension;
    const std::vector<std::vector<D>> rows =
        set == kTuning
            ? std::vector<std::vector<D>>{{{0, 10, "120"}, {10, 16, "25"}, {16, 27, U(u"\u03c630")}},
                                          {{0, 27, U(u"210\u00b10.1")}},
                                          {{0, 9, "50", "+0.1", "-0.05"}, {9, 19, "2.5"}, {19, 27, "7.25"}}}
            : std::vector<std::vector<D>>{{{0, 9, "80"}, {9, 15, "12"}, {15, 27, U(u"\u03c616H7")}},
                                          {{0, 27, U(u"140\u00b10.05")}},
                                          {{0, 9, "30", "+0.02", "-0.07"}, {9, 19, "1.5"}, {19, 27, "45.5"}}};
    sheet = icrtest::DimensionSheet(rows, family, mm, dpi);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (const D& d : rows[r]) rowOf.insert(rowOf.end(), d.upper.isEmpty() ? 1 : 3, r);
  }
  std::vector<QRectF> inks;
  icrtest::DrawSheet(sheet, &inks);
  std::vector<QString> texts;
  for (const icrtest::SheetText& t : sheet.texts) {
    texts.push_back(t.text);
    if (!t.upper.isEmpty()) texts.insert(texts.end(), {t.upper, t.lower});
  }
  truth->clear();
  for (std::size_t k = 0; k < inks.size(); ++k)
    truth->push_back({texts[k], inks[k].left(), kind == kRuledColumns ? inks[k].top() : inks[k].bottom(),
                      kind == kRuledColumns ? inks[k].width() : inks[k].height(), rowOf[k]});
  return sheet;
}

// Texts read whole and alone: drawn texts that a read text says exactly (spaces and
// full-width forms aside) and starts where ScoreOf places it.
std::size_t ReadWhole(const std::vector<Truth>& truth, const std::vector<Read>& read, int dpi) {
  const auto plain = [](const QString& t) { return t.normalized(QString::NormalizationForm_KC).remove(' '); };
  std::size_t n = 0;
  for (const Truth& t : truth)
    n += std::any_of(read.begin(), read.end(), [&](const Read& r) {
      return plain(r.text) == plain(t.text) &&
             std::hypot(r.x - t.x, r.y - t.y) <= std::max(1.5 * dpi / 25.4, t.height / 2);
    });
  return n;
}

// Characters read that are neither ASCII nor a sign a dimension holds: kanji and kana read
// from arrowheads and line ends on a page of values.
std::size_t Foreign(const std::vector<Read>& read) {
  std::size_t n = 0;
  for (const Read& r : read)
    for (const QChar c : r.text.normalized(QString::NormalizationForm_KC))
      n += c.unicode() > 0x7f && c != QChar(0x00B1) && c != QChar(0x03C6) && c != QChar(0x00B0);
  return n;
}

std::vector<Truth> TruthOf(const ocrsys::testing::TextPage& page, const Rows& rows, bool vertical) {
  std::vector<Truth> out;
  for (std::size_t r = 0; r < rows.texts.size(); ++r) {
    std::size_t at = 0;  // into the row's characters, spaces left out
    for (const QString& text : rows.texts[r]) {
      const auto& first = page.lines[r][at];
      const double height =
          std::hypot(first.corners[1].x() - first.corners[0].x(), first.corners[1].y() - first.corners[0].y());
      // A column stands at its first character's upper left, a row at its lower left.
      const QPointF& corner = vertical ? first.corners[0] : first.corners[1];
      out.push_back({text, corner.x(), corner.y(), height, r});
      at += static_cast<std::size_t>(QString(text).remove(' ').size());
    }
  }
  return out;
}

std::size_t Distance(const QString& a, const QString& b) {
  std::vector<std::size_t> row(static_cast<std::size_t>(b.size()) + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (qsizetype i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = static_cast<std::size_t>(i);
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[static_cast<std::size_t>(j)];
      row[static_cast<std::size_t>(j)] =
          std::min({up + 1, row[static_cast<std::size_t>(j) - 1] + 1, diag + (a[i - 1] != b[j - 1] ? 1u : 0u)});
      diag = up;
    }
  }
  return row.back();
}

// Counts over a case's pages.
struct Score {
  std::size_t chars = 0, errors = 0, texts = 0, placed = 0;
  // Plus-minus and diameter signs and decimal points drawn, and read in their rows (no more
  // than drawn).
  std::size_t signs[3] = {0, 0, 0}, signsRead[3] = {0, 0, 0};
  // Texts drawn that hold a digit, and read texts of only signs, digits and points that are
  // no text drawn on the page: a value read as another value.
  std::size_t values = 0, otherValues = 0;
  double otherShare() const { return values ? static_cast<double>(otherValues) / static_cast<double>(values) : 0; }
  double signShare(int k) const {
    return signs[k] ? static_cast<double>(signsRead[k]) / static_cast<double>(signs[k]) : 1;
  }
  double accuracy() const { return chars ? 1 - static_cast<double>(errors) / static_cast<double>(chars) : 0; }
  double placedShare() const { return texts ? static_cast<double>(placed) / static_cast<double>(texts) : 0; }
  void Add(const Score& o) {
    chars += o.chars, errors += o.errors, texts += o.texts, placed += o.placed;
    for (int k = 0; k < 3; ++k) signs[k] += o.signs[k], signsRead[k] += o.signsRead[k];
    values += o.values, otherValues += o.otherValues;
  }
};

// Characters: each read text joins the row whose base line its corner lies nearest, and
// each row's read texts, taken along the writing direction, are compared with the row's
// texts by edit distance (spaces left out), so that neither a row read as one text nor the
// order a reader hands its texts out in counts; a character read in its full-width form
// counts as read. Placement: a text is placed when a read text starts within max(1.5 mm,
// half its height) of its corner.
Score ScoreOf(const std::vector<Truth>& truth, const std::vector<Read>& read, int dpi, double angle) {
  const double a = angle * M_PI / 180;
  const auto along = [&](double x, double y) { return x * std::cos(a) - y * std::sin(a); };
  const auto across = [&](double x, double y) { return x * std::sin(a) + y * std::cos(a); };
  const std::size_t rows = truth.back().row + 1;
  std::vector<QString> want(rows);
  std::vector<double> line(rows);
  for (const Truth& t : truth) {
    want[t.row] += QString(t.text).remove(' ');
    line[t.row] = across(t.x, t.y);
  }
  std::vector<std::vector<const Read*>> got(rows);
  for (const Read& r : read) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < rows; ++k)
      if (std::abs(across(r.x, r.y) - line[k]) < std::abs(across(r.x, r.y) - line[best])) best = k;
    got[best].push_back(&r);
  }
  std::size_t chars = 0, errors = 0;
  Score out;
  for (std::size_t k = 0; k < rows; ++k) {
    std::sort(got[k].begin(), got[k].end(),
              [&](const Read* p, const Read* q) { return along(p->x, p->y) < along(q->x, q->y); });
    // Texts stacked at one place (a value's deviations) are taken top first.
    const double stacked = 1.5 * dpi / 25.4;
    for (std::size_t pass = 0, swapped = 1; swapped && pass <= got[k].size(); ++pass) {
      swapped = 0;
      for (std::size_t i = 0; i + 1 < got[k].size(); ++i) {
        const Read *p = got[k][i], *q = got[k][i + 1];
        if (along(q->x, q->y) - along(p->x, p->y) < stacked && across(q->x, q->y) < across(p->x, p->y))
          std::swap(got[k][i], got[k][i + 1]), swapped = 1;
      }
    }
    QString text;
    // A full-width form is the character its settings ask for ("：" for ":" in Japanese text).
    for (const Read* r : got[k]) text += r->text.normalized(QString::NormalizationForm_KC).remove(' ');
    chars += static_cast<std::size_t>(want[k].size());
    errors += std::min<std::size_t>(Distance(want[k], text), static_cast<std::size_t>(want[k].size()));
    const QChar signs[3] = {QChar(0x00B1), QChar(0x03C6), QChar('.')};
    for (int s = 0; s < 3; ++s) {
      const auto drawn = static_cast<std::size_t>(want[k].count(signs[s]));
      out.signs[s] += drawn;
      out.signsRead[s] += std::min(drawn, static_cast<std::size_t>(text.count(signs[s])));
    }
  }
  std::size_t placed = 0;
  for (const Truth& t : truth)
    placed += std::any_of(read.begin(), read.end(), [&](const Read& r) {
      return std::hypot(r.x - t.x, r.y - t.y) <= std::max(1.5 * dpi / 25.4, t.height / 2);
    });
  out.chars = chars, out.errors = errors, out.texts = truth.size(), out.placed = placed;
  const auto plain = [](const QString& t) { return t.normalized(QString::NormalizationForm_KC).remove(' '); };
  for (const Truth& t : truth) out.values += std::any_of(t.text.begin(), t.text.end(), [](QChar c) { return c.isDigit(); });
  for (const Read& r : read) {
    const QString text = plain(r.text);
    const bool value = !text.isEmpty() && std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }) &&
                       std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || QString("+-.").contains(c); });
    out.otherValues +=
        value && std::none_of(truth.begin(), truth.end(), [&](const Truth& t) { return plain(t.text) == text; });
  }
  return out;
}

// Through the wrapper, the way the text road reads the window of a pick: the whole page, or
// each of `picks` in turn.
std::vector<Read> ReadByWrapper(const std::string& page, Kind kind, const std::vector<QRect>& picks = {}) {
  quillarc::COcrEngine& engine = quillarc::OcrEngine();
  std::vector<Read> out;
  if (!engine.LoadOcrEngine()) return out;
  engine.SetMode(MixedRows(kind) ? 3 : Vertical(kind) ? 1 : 2);
  engine.SetStyle(Vertical(kind) ? 3 : 2);
  if (Japanese(kind))
    engine.SetJapanesePreset();
  else
    engine.SetAlphanumericPreset();
  engine.SetSkewAngle(0);
  if (!engine.LoadImage(page, 1) || !engine.SkewImage(0)) {
    engine.FreeImage();
    engine.End();
    return out;
  }
  const std::vector<QRect> windows = picks.empty() ? std::vector<QRect>{QRect(0, 0, 65536, 65536)} : picks;
  for (const QRect& pick : windows) {
    engine.SetRegion(pick.left(), pick.top(), pick.right(), pick.bottom());
    if (!engine.Recognize() || !engine.GetResult()) continue;
    quillarc::COcrLineList& lines = engine.GetLines();
    for (int i = 0; i < lines.GetLineCount(); ++i) {
      const char* text = lines.GetLineText(i, nullptr);
      const quillarc::OcrChar* chars = lines.GetChars(i, 0);
      const int corner = Vertical(kind) ? 0 : 1;
      if (text && chars)
        out.push_back(
            {QString::fromStdString(qbase::ToUtf8(text)), chars[0].corners[corner].x, chars[0].corners[corner].y});
    }
  }
  engine.FreeImage();
  engine.End();
  return out;
}

// Through `tesseract PAGE BASE -l LANG --psm MODE tsv` at the page segmentation mode that
// reads each kind best on the tuning set (of 3, 4, 6, 7, 11 and 12 for rows; 3, 4, 5, 6, 11
// and 12 for columns; 1, 3, 11 and 12 for turned rows): sparse text with orientation (12) for
// rows, turned rows (which no mode reads) included, and a vertical block (5) for columns in
// "jpn_vert" (of 3, 5 and 6 for the two-row title blocks; of 6, 11 and 12 for the symbols), and
// sparse text (11, of 6, 11 and 12) for the texts beside lines. OCR_COMMAND_PSM sets another
// mode, for finding the best. Each line of its words is placed at its first word's lower left
// in a row, its upper left in a column.

// The processor seconds of the last command run (its own and its threads').
double gCommandCpu = 0;

std::vector<Read> ReadByCommand(const std::string& page, Kind kind) {
  const std::string base = page + ".cmd";
  std::vector<std::string> args = {"tesseract", page, base, "-l"};
  const char* psm = std::getenv("OCR_COMMAND_PSM");
  if (Vertical(kind))
    args.insert(args.end(), {"jpn_vert", "--psm", psm ? psm : "5"});
  else
    args.insert(args.end(), {MixedRows(kind) ? "jpn+eng" : "eng", "--psm",
                             psm ? psm : kind == kTextsOverLines ? "11" : "12"});
  args.push_back("tsv");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::vector<Read> out;
  int status = 0;
  struct rusage usage {};
  gCommandCpu = 0;
  if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return out;
  gCommandCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::ifstream tsv(base + ".tsv");
  std::string row, key;
  std::getline(tsv, row);  // the heading
  while (std::getline(tsv, row)) {
    const QStringList f = QString::fromStdString(row).split('\t');
    if (f.size() < 12 || f[0] != "5" || f[11].trimmed().isEmpty()) continue;
    const std::string line = (f[2] + "." + f[3] + "." + f[4]).toStdString();
    if (out.empty() || line != key) {
      const double down = Vertical(kind) ? 0 : f[9].toDouble() - 1;
      out.push_back({"", f[6].toDouble(), f[7].toDouble() + down});
      key = line;
    }
    out.back().text += f[11];
  }
  std::filesystem::remove(base + ".tsv");
  return out;
}

// The built-in recogniser with the shipped classifier, as the text commands run it on a
// pick: the page's orientation (the rectangle command's base line gives it), sizes from
// 1.016 to 10.16 mm, one space at most, every character taken without asking. Each text
// is placed at the anchor the recogniser gives: its characters' lower left in a row, its top
// character's upper left in a column.
std::vector<Read> gBuiltIn;
void CollectTexts(int count, char** strings, double*, double* anchors, double, int) {
  for (int i = 0; i < count; ++i)
    gBuiltIn.push_back({QString::fromStdString(qbase::ToUtf8(strings[i])), anchors[2 * i], anchors[2 * i + 1]});
}

// A pick of the picture (freed here), its reads placed `dx`, `dy` on.
std::vector<Read> ReadByBuiltIn(rastImage image, int dpi, double angle, double dx = 0, double dy = 0) {
  gBuiltIn.clear();
  if (!image || !icrtest::ShippedClassifier()) {
    if (image) rastFreeImage(image);
    return gBuiltIn;
  }
  rastIcrTrain(0, 0, &icrtest::ShippedClassifier());  // the list the text runs read
  const std::int16_t orientation[1] = {static_cast<std::int16_t>(angle < 0 ? angle + 360 : angle)};
  rastIcrInit(orientation, 1);
  const int minSize = static_cast<int>(1.016 / 25.4 * dpi), maxSize = static_cast<int>(10.16 / 25.4 * dpi);
  rastTextConvert(image, 0, 1.0, CollectTexts, 0, 0, 1, minSize, maxSize, nullptr, 0, nullptr, 0, 0, 0, nullptr, 0);
  rastFreeImage(image);
  for (Read& r : gBuiltIn) r.x += dx, r.y += dy;
  return gBuiltIn;
}

std::vector<Read> ReadByBuiltIn(const std::string& page, int dpi, double angle) {
  std::FILE* file = std::fopen(page.c_str(), "rb");
  int format = 0;
  rastImage image = file ? rastImportImage(file, 0, nullptr, &format, nullptr, 0) : nullptr;
  if (file) std::fclose(file);
  return ReadByBuiltIn(image, dpi, angle);
}

// Scores by (set, kind, dpi, speckled): the built-in recogniser's, the wrapper's, the command's.
std::map<std::tuple<int, int, int, int>, std::array<Score, 3>> gScores;

// This process's processor seconds so far (all its threads).
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The sheet kinds' counts by (set, kind, dpi, speckled): texts; read exactly in place by the built-in
// recogniser on the whole sheet, and a column of cells alone; its foreign characters; the
// command's exact texts and foreign characters.
std::map<std::tuple<int, int, int, int>, std::array<std::size_t, 6>> gSheets;

// Processor seconds a page by (set, kind, dpi, speckled): the built-in recogniser's, the wrapper's and the
// command's.
std::map<std::tuple<int, int, int, int>, std::array<double, 3>> gCpu;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Prints what each reader read on a page (OCR_SHOW).
void Show(const QString& family, double mm,
          std::initializer_list<std::pair<const char*, const std::vector<Read>*>> readers) {
  std::printf("-- %s %.1f mm\n", family.toStdString().c_str(), mm);
  for (const auto& [name, reads] : readers)
    for (const Read& r : *reads) std::printf("%s %s (%.0f, %.0f)\n", name, r.text.toStdString().c_str(), r.x, r.y);
}

void BM_DrawingText(benchmark::State& state) {
  const auto set = static_cast<Set>(state.range(0));
  const auto kind = static_cast<Kind>(state.range(1));
  const int dpi = static_cast<int>(state.range(2));
  const bool noisy = state.range(3) != 0;
  if (set == kHeldOut && kind == kDimensionsTurned) {
    state.SkipWithError("the held-out set has no turned pages");
    return;
  }
  const Rows rows = RowsOf(set, kind);
  const bool show = std::getenv("OCR_SHOW") != nullptr;  // prints what each reader read
  // OCR_READERS=builtin reads with the built-in recogniser alone (the other columns stay empty).
  const char* readers = std::getenv("OCR_READERS");
  const bool builtInOnly = readers && std::string(readers) == "builtin";
  Score builtIn, wrapper, command;
  double builtInSeconds = 0, wrapperSeconds = 0, commandSeconds = 0, builtInCpu = 0, wrapperCpu = 0, commandCpu = 0;
  std::size_t pages = 0;
  // The sheet kinds' texts, those the built-in recogniser reads exactly in their places on the
  // whole sheet and picked a column alone, the command's on the whole sheet, and the
  // characters of neither ASCII nor a dimension's signs each reads.
  std::size_t sheetTexts = 0, sheetWhole = 0, sheetAlone = 0, sheetForeign = 0, commandWhole = 0, commandForeign = 0;
  for (auto _ : state) {
    builtIn = wrapper = command = {};
    builtInSeconds = wrapperSeconds = commandSeconds = builtInCpu = wrapperCpu = commandCpu = 0;
    pages = 0;
    sheetTexts = sheetWhole = sheetAlone = sheetForeign = commandWhole = commandForeign = 0;
    for (const auto& [family, mm] : PagesOf(set, kind)) {
      if (Sheet(kind)) {
        // The sheet kinds: the built-in recogniser on the whole sheet and, for the title block,
        // on each column of cells alone (its rules with it); the command on the whole sheet.
        std::vector<Truth> truth;
        std::vector<QRectF> cells;
        icrtest::Sheet sheet = SheetOf(set, kind, family, mm, dpi, &truth, &cells);
        sheet.speckles = noisy ? 40 * dpi / 300 : 0;
        QImage image = icrtest::DrawSheet(sheet);
        const double angle = Vertical(kind) ? -90 : 0;
        auto start = std::chrono::steady_clock::now();
        const double builtInStart = CpuSeconds();
        const std::vector<Read> byBuiltIn = ReadByBuiltIn(icrtest::ToRaster(image), dpi, 0);
        builtInCpu += CpuSeconds() - builtInStart;
        builtInSeconds += Seconds(start);
        builtIn.Add(ScoreOf(truth, byBuiltIn, dpi, angle));
        const std::size_t right = ReadWhole(truth, byBuiltIn, dpi);
        sheetTexts += truth.size(), sheetWhole += right, sheetForeign += Foreign(byBuiltIn);
        std::vector<Read> alone;
        for (const QRectF& cell : cells) {
          const double px = dpi / 25.4;
          const QRect pick =
              QRectF(cell.topLeft() * px, cell.bottomRight() * px).toAlignedRect().adjusted(-3, -3, 3, 3);
          const std::vector<Read> reads =
              ReadByBuiltIn(icrtest::ToRaster(image.copy(pick)), dpi, 0, pick.x(), pick.y());
          alone.insert(alone.end(), reads.begin(), reads.end());
        }
        sheetAlone += cells.empty() ? right : ReadWhole(truth, alone, dpi);
        const std::string page =
            (std::filesystem::temp_directory_path() / ("ocr_drawing_bench." + std::to_string(getpid()) + ".png"))
                .string();
        std::vector<Read> byCommand;
        if (!builtInOnly && image.convertToFormat(QImage::Format_Mono).save(QString::fromStdString(page), "PNG")) {
          byCommand = ReadByCommand(page, kind);
          commandCpu += gCommandCpu;
          command.Add(ScoreOf(truth, byCommand, dpi, angle));
          commandWhole += ReadWhole(truth, byCommand, dpi), commandForeign += Foreign(byCommand);
        }
        std::filesystem::remove(page);
        ++pages;
        if (show) Show(family, mm, {{"built-in", &byBuiltIn}, {"alone", &alone}, {"command", &byCommand}});
        continue;
      }
      ocrsys::testing::TextSpec spec;
      spec.family = family;
      spec.vertical = Vertical(kind);
      // Columns four characters apart, as cells of a title block stand; the held-out title
      // block's cells are narrow, a column and a half apart.
      if (spec.vertical) spec.lineGap = set == kTuning || kind != kTitleColumns ? 5 : 2.5;
      // Notes stand at a pitch of 1.4 times their height: the white between lines is thin.
      if (kind == kNotes) spec.lineGap = 1.4;
      // Rows with a line 2 mm over or under them stand apart, so that each line lies beside its own row only.
      if (kind == kTextsOverLines) spec.lineGap = 3;
      spec.dpi = dpi;
      spec.pixelSize = static_cast<int>(std::lround(mm / 25.4 * dpi));
      spec.margin = spec.pixelSize * 2;
      spec.angle = kind == kDimensionsTurned || kind == kDimensionLinesTurned ? 90 : 0;
      spec.specks = noisy ? 40 * dpi / 300 : 0;
      spec.lines = LinesOf(kind);
      // OCR_SPECK_SEED scatters the specks elsewhere, to see a rule hold on other dirty pages.
      if (const char* seed = std::getenv("OCR_SPECK_SEED")) spec.seed = static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
      // A page of this run's own: runs on separate cores may go at once.
      const std::string page =
          (std::filesystem::temp_directory_path() / ("ocr_drawing_bench." + std::to_string(getpid()) + ".tif")).string();
      const ocrsys::testing::TextPage drawn = ocrsys::testing::WriteTextPage(page, rows.lines, spec);
      const std::vector<Truth> truth = TruthOf(drawn, rows, spec.vertical);
      const double angle = spec.vertical ? -90 : spec.angle;
      auto start = std::chrono::steady_clock::now();
      const double builtInStart = CpuSeconds();
      const std::vector<Read> byBuiltIn = ReadByBuiltIn(page, dpi, spec.angle);
      builtInCpu += CpuSeconds() - builtInStart;
      builtIn.Add(ScoreOf(truth, byBuiltIn, dpi, angle));
      builtInSeconds += Seconds(start);
      start = std::chrono::steady_clock::now();
      const double cpu = CpuSeconds();
      // Texts beside lines are read as picked, one a window; the other kinds as a page.
      const std::vector<Read> byWrapper =
          builtInOnly ? std::vector<Read>{}
                      : ReadByWrapper(page, kind,
                                      kind == kTextsOverLines ? ocrsys::testing::RowPicks(drawn, spec) : std::vector<QRect>{});
      wrapperCpu += CpuSeconds() - cpu;
      wrapper.Add(ScoreOf(truth, byWrapper, dpi, angle));
      wrapperSeconds += Seconds(start);
      start = std::chrono::steady_clock::now();
      const std::vector<Read> byCommand = builtInOnly ? std::vector<Read>{} : ReadByCommand(page, kind);
      command.Add(ScoreOf(truth, byCommand, dpi, angle));
      commandSeconds += Seconds(start);
      commandCpu += gCommandCpu;
      ++pages;
      if (show) Show(family, mm, {{"built-in", &byBuiltIn}, {"wrapper", &byWrapper}, {"command", &byCommand}});
      std::filesystem::remove(page);
    }
  }
  gScores[{set, kind, dpi, noisy}] = {builtIn, wrapper, command};
  const double perPage = 1.0 / static_cast<double>(std::max<std::size_t>(pages, 1));
  gCpu[{set, kind, dpi, noisy}] = {builtInCpu * perPage, wrapperCpu * perPage, commandCpu * perPage};
  if (Sheet(kind)) {
    gSheets[{set, kind, dpi, noisy}] = {sheetTexts, sheetWhole, sheetAlone, sheetForeign, commandWhole, commandForeign};
    state.counters["builtin_whole"] = static_cast<double>(sheetWhole);
    state.counters["builtin_alone"] = static_cast<double>(sheetAlone);
    state.counters["builtin_foreign"] = static_cast<double>(sheetForeign);
    state.counters["texts"] = static_cast<double>(sheetTexts);
  }
  if (kind == kSymbols) {
    state.counters["wrapper_pm"] = wrapper.signShare(0);
    state.counters["wrapper_phi"] = wrapper.signShare(1);
    state.counters["command_pm"] = command.signShare(0);
    state.counters["command_phi"] = command.signShare(1);
    state.counters["builtin_pm"] = builtIn.signShare(0);
    state.counters["builtin_phi"] = builtIn.signShare(1);
  }
  state.counters["builtin_cpu_page"] = gCpu[{set, kind, dpi, noisy}][0];
  state.counters["wrapper_cpu_page"] = gCpu[{set, kind, dpi, noisy}][1];
  state.counters["command_cpu_page"] = gCpu[{set, kind, dpi, noisy}][2];
  state.counters["builtin_other_values"] = builtIn.otherShare();
  state.counters["wrapper_other_values"] = wrapper.otherShare();
  state.counters["command_other_values"] = command.otherShare();
  state.counters["builtin_acc"] = builtIn.accuracy();
  state.counters["builtin_placed"] = builtIn.placedShare();
  state.counters["builtin_s"] = builtInSeconds;
  state.counters["wrapper_acc"] = wrapper.accuracy();
  state.counters["wrapper_placed"] = wrapper.placedShare();
  state.counters["command_acc"] = command.accuracy();
  state.counters["command_placed"] = command.placedShare();
  state.counters["wrapper_s"] = wrapperSeconds;
  state.counters["command_s"] = commandSeconds;
}

// set, kind, dpi, speckled
BENCHMARK(BM_DrawingText)
    ->ArgsProduct({{kTuning, kHeldOut},
                   {kDimensions, kDimensionsTurned, kTitleWords, kTitleColumns, kSymbols, kTitleBlock, kTitleBlockMixed,
                    kDimensionLines, kPartsList, kBoxedTexts, kTextsOverLines, kNotes, kDimensionLinesTurned,
                    kRuledColumns, kDimensionPage},
                   {200, 300, 400},
                   {0, 1}})
    ->ArgNames({"set", "kind", "dpi", "noisy"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The table of every case run: character accuracy and placement at 200/300/400 dpi.
void PrintTable() {
  // UTF-8 for the terminal: narrow literals are code page 932.
  const char* names[] = {"Latin dimensions",
                         reinterpret_cast<const char*>(u8"the same turned 90°"),
                         "Japanese horizontal",
                         "Japanese vertical",
                         reinterpret_cast<const char*>(u8"±, φ, °, R"),
                         "two-row title block",
                         "two-row title block, Japanese and English",
                         "dimension values on their lines",
                         "ruled parts list",
                         "boxed Japanese texts",
                         "Japanese texts 1 and 2 mm from a line",
                         "notes block of 2.5 mm lines",
                         reinterpret_cast<const char*>(u8"dimension values on their lines turned 90°"),
                         "ruled title block of narrow columns",
                         "page of chained dimensions"};
  std::printf(
      "\n| text | built-in | outside engine | plain tesseract | values read as another value, built-in:engine:tesseract "
      "| \".\" kept, built-in:engine:tesseract | processor s a page, built-in:engine:tesseract |\n"
      "|---|---|---|---|---|---|---|\n");
  for (int set = kTuning; set <= kHeldOut; ++set)
    for (int kind = kDimensions; kind <= kDimensionPage; ++kind)
      for (int noisy = 0; noisy <= 1; ++noisy) {
        std::string row =
            std::string("| ") + (set == kTuning ? "" : "held-out: ") + names[kind] + (noisy ? ", noisy" : ", clean");
        bool any = false;
        for (std::size_t reader = 0; reader < 3; ++reader) {
          std::string acc, placed;
          for (int dpi : {200, 300, 400}) {
            const auto it = gScores.find({set, kind, dpi, noisy});
            const std::string sep = dpi == 200 ? "" : "/";
            if (it == gScores.end()) {
              acc += sep + "-", placed += sep + "-";
              continue;
            }
            any = true;
            char a[16], p[16];
            std::snprintf(a, sizeof a, "%.0f", 100 * it->second[reader].accuracy());
            std::snprintf(p, sizeof p, "%.0f", 100 * it->second[reader].placedShare());
            acc += sep + a, placed += sep + p;
          }
          row += " | " + acc + " % (placed " + placed + " %)";
        }
        // The shares of values read as another value and of decimal points kept, each reader, at
        // 200/300/400 dpi ("-" where a kind has no decimal point).
        std::string other, points;
        for (int dpi : {200, 300, 400}) {
          const auto it = gScores.find({set, kind, dpi, noisy});
          char c[48] = "-", d[48] = "-";
          if (it != gScores.end()) {
            const auto& r = it->second;
            std::snprintf(c, sizeof c, "%.0f:%.0f:%.0f", 100 * r[0].otherShare(), 100 * r[1].otherShare(),
                          100 * r[2].otherShare());
            if (r[1].signs[2])
              std::snprintf(d, sizeof d, "%.0f:%.0f:%.0f", 100 * r[0].signShare(2), 100 * r[1].signShare(2),
                            100 * r[2].signShare(2));
          }
          other += std::string(dpi == 200 ? "" : "/") + c;
          points += std::string(dpi == 200 ? "" : "/") + d;
        }
        row += " | " + other + " % | " + points + " %";
        // Processor seconds a page, built-in, outside engine and command, at 200/300/400 dpi.
        std::string cpu;
        for (int dpi : {200, 300, 400}) {
          const auto it = gCpu.find({set, kind, dpi, noisy});
          char c[32] = "-";
          if (it != gCpu.end())
            std::snprintf(c, sizeof c, "%.2f:%.2f:%.1f", it->second[0], it->second[1], it->second[2]);
          cpu += std::string(dpi == 200 ? "" : "/") + c;
        }
        row += " | " + cpu;
        if (any) std::printf("%s |\n", row.c_str());
      }
  // Over every case of a set, each reader: values read as another value, by kind and in all,
  // and decimal points kept.
  std::printf("\n| values read as another value (of values drawn), built-in / engine / tesseract | tuning | held-out |\n"
              "|---|---|---|\n");
  const auto sums = [&](int set, int only) {
    std::array<Score, 3> sum{};
    for (const auto& [key, scores] : gScores)
      // The sheets are not read by the engine: all kinds are those every reader reads.
      if (std::get<0>(key) == set &&
          (only < 0 ? !Sheet(static_cast<Kind>(std::get<1>(key))) : std::get<1>(key) == only))
        for (std::size_t reader = 0; reader < 3; ++reader) sum[reader].Add(scores[reader]);
    return sum;
  };
  const auto shares = [](const std::array<Score, 3>& sum, bool points) {
    std::string out;
    for (std::size_t reader = 0; reader < 3; ++reader) {
      const Score& r = sum[reader];
      char c[64];
      if (points)
        std::snprintf(c, sizeof c, "%.1f %% of %zu", 100 * r.signShare(2), r.signs[2]);
      else
        std::snprintf(c, sizeof c, "%.1f %% (%zu/%zu)", 100 * r.otherShare(), r.otherValues, r.values);
      out += (reader ? " / " : "") + std::string(c);
    }
    return out;
  };
  for (int kind = kDimensions; kind <= kDimensionPage; ++kind) {
    const auto tuning = sums(kTuning, kind), heldOut = sums(kHeldOut, kind);
    if (tuning[1].values + heldOut[1].values == 0) continue;
    std::printf("| %s | %s | %s |\n", names[kind], shares(tuning, false).c_str(), shares(heldOut, false).c_str());
  }
  std::printf("| all kinds | %s | %s |\n", shares(sums(kTuning, -1), false).c_str(),
              shares(sums(kHeldOut, -1), false).c_str());
  std::printf("| \".\" kept, all kinds | %s | %s |\n", shares(sums(kTuning, -1), true).c_str(),
              shares(sums(kHeldOut, -1), true).c_str());
  // The sheet kinds: texts read exactly in place of all drawn, the built-in recogniser on the
  // whole sheet and on each column alone, the command on the whole sheet; characters read
  // that are neither ASCII nor a dimension's signs.
  std::printf(
      "\n| sheet | built-in whole | built-in a column alone | built-in foreign characters | tesseract whole | "
      "tesseract foreign characters |\n|---|---|---|---|---|---|\n");
  for (int set = kTuning; set <= kHeldOut; ++set)
    for (int kind : {kRuledColumns, kDimensionPage})
      for (int noisy = 0; noisy <= 1; ++noisy) {
        std::string cols[5];
        bool any = false;
        for (int dpi : {200, 300, 400}) {
          const auto it = gSheets.find({set, kind, dpi, noisy});
          const std::string sep = dpi == 200 ? "" : " / ";
          const auto& c = it == gSheets.end() ? std::array<std::size_t, 6>{} : it->second;
          any |= it != gSheets.end();
          const std::size_t shown[5][2] = {{c[1], c[0]}, {c[2], c[0]}, {c[3], 0}, {c[4], c[0]}, {c[5], 0}};
          for (int k = 0; k < 5; ++k)
            // Foreign characters tell nothing on the Japanese title block.
            cols[k] += sep + (it == gSheets.end() || (kind == kRuledColumns && !shown[k][1]) ? std::string("-")
                              : shown[k][1] ? std::to_string(shown[k][0]) + "/" + std::to_string(shown[k][1])
                                            : std::to_string(shown[k][0]));
        }
        if (any)
          std::printf("| %s%s, %s | %s | %s | %s | %s | %s |\n", set == kTuning ? "" : "held-out: ", names[kind],
                      noisy ? "noisy" : "clean", cols[0].c_str(), cols[1].c_str(), cols[2].c_str(), cols[3].c_str(),
                      cols[4].c_str());
      }
}

}  // namespace

int main(int argc, char** argv) {
  ocrsys::testing::EnsureGui();
  quillarc::InitProgramPaths();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
