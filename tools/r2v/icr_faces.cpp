// Measures the built-in character recognition with a classifier file on pages of drawing
// text in many faces: Latin rows (dimension values, title-block and note words) and Japanese
// rows (title-block, parts-list and note words with Latin beside them), 2.5, 3.5 and 5 mm
// high, at 200, 300 and 400 dpi, clean and speckled. The pages are drawn and read as the
// drawing-text benchmark does (bilevel TIFF pages, the reader set up as the text commands run
// it on a pick). Prints the character accuracy of each case, per face set, and the time the
// reader took.
//
// usage: icr_faces CLASSIFIER_FILE [tuning|heldout] [dpi ...]   (ICR_SHOW=1 prints each row read)
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rendered_text.h"
#include "ocrsys/textpage.h"
#include "qbase/cp932.h"
#include "rastkit/rastfile.h"

namespace {

struct FaceSet {
  const char* name;
  std::vector<QString> latin, japanese;
};

// The faces the shipped classifier may be made from, and the faces it is only checked on.
const FaceSet kTuning = {"tuning",
                         {"DejaVu Sans", "Liberation Sans", "Liberation Serif", "Liberation Mono", "FreeSans",
                          "FreeSerif", "FreeMono", "osifont"},
                         {"IPAGothic", "IPAMincho", "IPAexGothic", "IPAexMincho", "Sawarabi Gothic", "MotoyaLCedar"}};
const FaceSet kHeldOut = {
    "heldout",
    {"Roboto", "Open Sans", "Linux Libertine O", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Sans Condensed"},
    {"VL Gothic", "Sawarabi Mincho", "Ume Gothic", "MotoyaLMaru", "Noto Sans CJK JP", "Noto Serif CJK JP", "IPAPMincho",
     "IPAPGothic"}};

QString U(const char16_t* s) { return QString::fromUtf16(s); }

const std::vector<QString> kLatinRows = {"120.5   R25   2-M6",         "SCALE 1:2   7.25   C1.5",
                                         "MATERIAL SS400   PART 7",    "QTY 11   ROUGHNESS 1.6",
                                         "DRAWN   CHECKED   APPROVED", "DWG NO 20871-01   REV B"};
const std::vector<QString> kJapaneseRows = {
    U(u"図面番号　尺度 1:2　材質 SS400"), U(u"設計　製図　検図　承認"),     U(u"品名　数量 4　表面処理　備考"),
    U(u"軸受　電解研磨　ダイカスト"),     U(u"ボルト　ナット　ワッシャー"), U(u"シャフト　ギヤ　ベアリング"),
    U(u"特記なき面取りは C0.5 とする"),   U(u"ばり取りのこと　ねじ部"),
};

// The texts of the last run, with the lower left of their first character.
struct Read {
  QString text;
  double x, y;
};
std::vector<Read> gRead;
void Collect(int count, char** strings, double*, double* anchors, double, int) {
  for (int i = 0; i < count; ++i)
    gRead.push_back({QString::fromStdString(qbase::ToUtf8(strings[i])), anchors[2 * i], anchors[2 * i + 1]});
}

struct Count {
  std::size_t chars = 0, errors = 0;
  double seconds = 0;
  void Add(const Count& o) { chars += o.chars, errors += o.errors, seconds += o.seconds; }
  double Accuracy() const { return chars ? 100.0 * (1 - static_cast<double>(errors) / static_cast<double>(chars)) : 0; }
};

// One page read by the built-in reader; each read text joins the row whose base line its
// anchor lies nearest, and the row is compared with its truth by edit distance, spaces left
// out and full-width forms taken as their narrow ones.
Count ReadPage(IcrClassifier** list, const std::vector<QString>& rows, const QString& family, double mm, int dpi,
               bool speckled) {
  ocrsys::testing::TextSpec spec;
  spec.family = family;
  spec.dpi = dpi;
  spec.pixelSize = static_cast<int>(std::lround(mm / 25.4 * dpi));
  spec.margin = spec.pixelSize * 2;
  spec.specks = speckled ? 40 * dpi / 300 : 0;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("icr_faces." + std::to_string(::getpid()) + ".tif")).string();
  const ocrsys::testing::TextPage page = ocrsys::testing::WriteTextPage(path, rows, spec);
  Count out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  int format = 0;
  rastImage image = file ? rastImportImage(file, 0, nullptr, &format, nullptr, 0) : nullptr;
  if (file) std::fclose(file);
  std::filesystem::remove(path);
  if (!image || page.lines.size() != rows.size()) return out;
  rastIcrTrain(0, 0, list);
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
  gRead.clear();
  const int minSize = static_cast<int>(1.016 / 25.4 * dpi), maxSize = static_cast<int>(10.16 / 25.4 * dpi);
  const auto start = std::chrono::steady_clock::now();
  rastTextConvert(image, 0, 1.0, Collect, 0, 0, 1, minSize, maxSize, nullptr, 0, nullptr, 0, 0, 0, nullptr, 0);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rastFreeImage(image);
  std::vector<std::vector<const Read*>> got(rows.size());
  for (const Read& r : gRead) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < rows.size(); ++k)
      if (std::abs(r.y - page.lines[k][0].corners[1].y()) < std::abs(r.y - page.lines[best][0].corners[1].y()))
        best = k;
    got[best].push_back(&r);
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::sort(got[k].begin(), got[k].end(), [](const Read* a, const Read* b) { return a->x < b->x; });
    QString text;
    for (const Read* r : got[k]) text += r->text;
    text = text.normalized(QString::NormalizationForm_KC).remove(' ');
    const QString want = QString(rows[k]).normalized(QString::NormalizationForm_KC).remove(' ');
    if (std::getenv("ICR_SHOW"))
      std::printf("%s %.1f mm %d dpi: %s -> %s\n", family.toStdString().c_str(), mm, dpi, want.toStdString().c_str(),
                  text.toStdString().c_str());
    out.chars += static_cast<std::size_t>(want.size());
    out.errors += std::min(icrtest::EditDistance(want.toStdU16String(), text.toStdU16String()),
                           static_cast<std::size_t>(want.size()));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: icr_faces CLASSIFIER_FILE [tuning|heldout] [dpi ...]\n");
    return 2;
  }
  ocrsys::testing::EnsureGui();
  IcrClassifier* list = nullptr;
  std::int32_t id = 0, samples = 0, err = 0;
  if (rastIcrOpen(1, argv[1], &id, &samples, &err, &list) != 0) {
    std::fprintf(stderr, "cannot open %s as a classifier (%d)\n", argv[1], err);
    return 1;
  }
  std::vector<const FaceSet*> sets = {&kTuning, &kHeldOut};
  if (argc > 2 && std::string(argv[2]) == "tuning") sets = {&kTuning};
  if (argc > 2 && std::string(argv[2]) == "heldout") sets = {&kHeldOut};
  std::vector<int> dpis;
  for (int k = 3; k < argc; ++k) dpis.push_back(std::atoi(argv[k]));
  if (dpis.empty()) dpis = {200, 300, 400};
  std::printf("%s: %d samples\n| set | rows | dpi | clean | speckled | seconds |\n|---|---|---|---|---|---|\n", argv[1],
              samples);
  for (const FaceSet* set : sets)
    for (bool japanese : {false, true})
      for (int dpi : dpis) {
        Count clean, speckled;
        for (const QString& family : japanese ? set->japanese : set->latin) {
          if (!icrtest::HaveFont(family)) {
            std::fprintf(stderr, "font %s is missing\n", family.toStdString().c_str());
            continue;
          }
          for (double mm : {2.5, 3.5, 5.0}) {
            clean.Add(ReadPage(&list, japanese ? kJapaneseRows : kLatinRows, family, mm, dpi, false));
            speckled.Add(ReadPage(&list, japanese ? kJapaneseRows : kLatinRows, family, mm, dpi, true));
          }
        }
        std::printf("| %s | %s | %d | %.1f %% | %.1f %% | %.1f |\n", set->name, japanese ? "Japanese" : "Latin", dpi,
                    clean.Accuracy(), speckled.Accuracy(), clean.seconds + speckled.seconds);
        std::fflush(stdout);
      }
  rastIcrShutDown(&list);
  return 0;
}
