// The built-in character recognition: a line of 40 characters at 300 dpi (capitals and
// digits about 3.5 mm high, 40 px em) read by a classifier trained on other fonts, the
// shipped classifier's accuracy per class on held-out lines, and the memory of the loaded
// classifiers (Latin and digits; kana and title-block kanji), beside Tesseract reading the
// same line.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "text/character_recognition.h"
#include "rendered_text.h"

namespace {

struct Classifier {
  IcrClassifier* list = nullptr;
  std::string folder;
  Classifier() {
    std::string pattern = (std::filesystem::temp_directory_path() / "icr_bench.XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : ".";
    const std::string path = folder + "/bench.icr";
    const unsigned char header[20] = {0x40, 0, 0, 2, 0, 0, 0, 2, 0, 20, 0, 20};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), 20);
    std::int32_t id = 0, n = 0, err = 0;
    rastIcrOpen(0, path.c_str(), &id, &n, &err, &list);
    icrtest::Train(&list, id, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghkmnoprstuvwxyz",
                   {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Serif Condensed", "IPAMincho"},
                   {20, 30, 44});
  }
  ~Classifier() {
    rastIcrShutDown(&list);
    std::filesystem::remove_all(folder);
  }
  long Samples() const {
    long n = 0;
    for (IcrClassifier* c = list; c; c = c->next)
      for (icrSample* s = c->samples; s; s = s->next) ++n;
    return n;
  }
};

// The line as read: the strings of the last text callback, joined.
std::string gRead;
void TextCallback(int count, char** strings, double*, double*, double, int) {
  gRead.clear();
  for (int i = 0; i < count; ++i) gRead += strings[i];
}

// The share of the truth's characters read right (spaces left out).
double CharacterAccuracy(const std::string& truth, const std::string& read) {
  const std::string t = icrtest::WithoutSpaces(truth);
  const std::size_t errors = std::min(icrtest::EditDistance(icrtest::WithoutSpaces(read), t), t.size());
  return 1.0 - static_cast<double>(errors) / static_cast<double>(t.size());
}

constexpr char kLine40[] = "DWG NO 20871 SCALE 1 50 MATERIAL SS400 R12";

icrtest::Render Line40Render() {
  icrtest::Render how;
  how.family = "DejaVu Sans Condensed";
  how.pixelSize = 40;
  return how;
}

// Reads the 40-character line once per iteration (a fresh copy each time, untimed).
void TimeLine40(benchmark::State& state) {
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
  rastImage line = icrtest::RenderText(kLine40, Line40Render());
  for (auto _ : state) {
    state.PauseTiming();
    rastImage copy = rastCopyImage(line);
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        rastTextConvert(copy, 50, 0.6, TextCallback, 0, 0, 2, 2, 400, nullptr, 0, nullptr, 0, 0, 0, nullptr, 0));
    state.PauseTiming();
    rastFreeImage(copy);
    state.ResumeTiming();
  }
  rastFreeImage(line);
}

void BM_ReadLine40(benchmark::State& state) {
  static Classifier classifier;
  TimeLine40(state);
  state.counters["samples"] = static_cast<double>(classifier.Samples());
  state.counters["classifier_MB"] = static_cast<double>(classifier.Samples()) * sizeof(icrSample) / 1e6;
  state.counters["accuracy"] = CharacterAccuracy(kLine40, gRead);
}
BENCHMARK(BM_ReadLine40)->Unit(benchmark::kMillisecond);

// The anchor: Tesseract (the outside engine) reading the same line from a PNG file, as a
// child process with its English model and one text line to a page.
void BM_TesseractLine40(benchmark::State& state) {
  const QString program = QStandardPaths::findExecutable("tesseract");
  if (program.isEmpty()) {
    state.SkipWithError("tesseract is missing: scripts/setup installs tesseract-ocr");
    return;
  }
  rastImage line = icrtest::RenderText(kLine40, Line40Render());
  const int w = static_cast<int>(rastGetImageWidth(line)), h = static_cast<int>(rastGetImageHeight(line));
  QImage image(w, h, QImage::Format_Grayscale8);
  image.fill(255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const gPoint p{x + 0.5, y + 0.5};
      if (rastPixelIsBlack(line, &p) == 1) image.scanLine(y)[x] = 0;
    }
  rastFreeImage(line);
  image.setDotsPerMeterX(11811);  // 300 dpi
  image.setDotsPerMeterY(11811);
  QTemporaryDir folder;
  const QString file = folder.filePath("line.png");
  if (!image.save(file)) {
    state.SkipWithError("the line could not be written");
    return;
  }
  std::string read;
  for (auto _ : state) {
    QProcess tesseract;
    // One thread, as the built-in recogniser runs (its OpenMP threads spin on a busy machine).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OMP_THREAD_LIMIT", "1");
    tesseract.setProcessEnvironment(environment);
    tesseract.start(program, {file, "stdout", "--psm", "7", "-l", "eng"});
    tesseract.waitForFinished(60000);
    read = tesseract.readAllStandardOutput().trimmed().toStdString();
  }
  state.counters["accuracy"] = CharacterAccuracy(kLine40, read);
}
BENCHMARK(BM_TesseractLine40)->Unit(benchmark::kMillisecond);

// The shipped classifier on held-out lines: faces it was not made from (DejaVu Sans
// Condensed and the IPA proportional faces) at text 3.5 mm high at 200, 300 and 400 dpi
// (sizes it was not made at), turned by quarter turns or slightly, clean or degraded (ink
// borders flipped at random). One row of counters a condition: the character accuracy per
// class. Arguments: dpi, angle in degrees, degradation in percent.
struct HeldOutClass {
  const char* name;
  const char* family;
  std::vector<QString> lines;
};
const HeldOutClass kHeldOut[] = {
    {"latin_dejavu", "DejaVu Sans Condensed", {"DWG NO 20871", "SCALE 1 50", "MATERIAL SS400", "PART 7 OF 9"}},
    {"latin_ipap", "IPAPGothic", {"DWG NO 20871", "SCALE 1 50", "MATERIAL SS400", "PART 7 OF 9"}},
    {"katakana",
     "IPAPGothic",
     {QString::fromUtf16(u"アイウエオ カキクケコ"), QString::fromUtf16(u"マミムメモ ヤユヨ ワヲン")}},
    {"hiragana",
     "IPAPMincho",
     {QString::fromUtf16(u"あいうえお かきくけこ"), QString::fromUtf16(u"さしすせそ たちつてと")}},
    {"kanji", "IPAPGothic", {QString::fromUtf16(u"図面番号 尺度"), QString::fromUtf16(u"設計 製図 検査 承認")}},
};

long SamplesOf(const IcrClassifier* list) {
  long n = 0;
  for (; list; list = list->next)
    for (const icrSample* s = list->samples; s; s = s->next) ++n;
  return n;
}

// The same 40-character line read with the shipped classifier, as the program reads it.
void BM_ReadLine40ShippedClassifier(benchmark::State& state) {
  IcrClassifier*& shipped = icrtest::ShippedClassifier();
  if (!shipped) {
    state.SkipWithError("resources/default.icr could not be opened");
    return;
  }
  rastIcrTrain(0, 0, &shipped);  // the list the text runs read
  TimeLine40(state);
  const long samples = SamplesOf(shipped);
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["classifier_MB"] = static_cast<double>(samples) * sizeof(icrSample) / 1e6;
  state.counters["accuracy"] = CharacterAccuracy(kLine40, gRead);
  state.counters["per_character"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(icrtest::WithoutSpaces(kLine40).size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadLine40ShippedClassifier)->Unit(benchmark::kMillisecond);

// Opening the shipped classifier, as the text commands do when they start (ICR_FILE names
// another classifier file to compare).
void BM_OpenShippedClassifier(benchmark::State& state) {
  const char* other = std::getenv("ICR_FILE");
  const std::string path = other && *other ? other : std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
  std::int32_t samples = 0;
  for (auto _ : state) {
    IcrClassifier* list = nullptr;
    std::int32_t id = 0, err = 0;
    if (rastIcrOpen(1, path.c_str(), &id, &samples, &err, &list) != 0) {
      state.SkipWithError("the classifier file could not be opened");
      return;
    }
    rastIcrClose(&id, &list);
  }
  state.counters["samples"] = samples;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_OpenShippedClassifier)->Unit(benchmark::kMillisecond);

void BM_HeldOutAccuracy(benchmark::State& state) {
  IcrClassifier*& shipped = icrtest::ShippedClassifier();
  if (!shipped) {
    state.SkipWithError("resources/default.icr could not be opened");
    return;
  }
  rastIcrTrain(0, 0, &shipped);  // the list the text runs read
  const int dpi = static_cast<int>(state.range(0)), angle = static_cast<int>(state.range(1));
  const std::int16_t orientation[1] = {static_cast<std::int16_t>((angle + 45) / 90 * 90 % 360)};
  rastIcrInit(orientation, 1);
  for (auto _ : state) {
    for (const HeldOutClass& c : kHeldOut) {
      icrtest::Render how;
      how.family = c.family;
      how.pixelSize = static_cast<int>(3.5 / 25.4 * dpi + 0.5);
      how.angle = angle;
      how.noise = static_cast<double>(state.range(2)) / 100;
      double sum = 0;
      for (const QString& line : c.lines) {
        rastImage image = icrtest::RenderText(line, how);
        rastTextConvert(image, 50, 0.6, TextCallback, 0, 0, 2, 2, 400, nullptr, 0, nullptr, 0, 0, 0, nullptr, 0);
        rastFreeImage(image);
        if (std::getenv("ICR_SHOW")) std::printf("%s -> %s\n", icrtest::ToCp932(line).c_str(), gRead.c_str());
        sum += CharacterAccuracy(icrtest::ToCp932(line), gRead);
      }
      state.counters[c.name] = sum / static_cast<double>(c.lines.size());
    }
  }
}
BENCHMARK(BM_HeldOutAccuracy)
    ->ArgNames({"dpi", "angle", "noise"})
    ->Args({300, 0, 0})
    ->Args({200, 0, 0})
    ->Args({400, 0, 0})
    ->Args({300, 90, 0})
    ->Args({300, 180, 0})
    ->Args({300, 270, 0})
    ->Args({300, 1, 0})
    ->Args({300, 2, 0})
    ->Args({300, 0, 15})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The shipped classifier on drawing text, read as the program reads a pick: its size limits
// (1.016 mm and 10.16 mm at the page's resolution), alignment 0, space size 1, one space at
// most, no verification. Dimension values and lettering in a Latin face the classifier was
// not made from, title-block words in the IPA proportional Gothic, set horizontally and in
// vertical columns. Arguments: dpi, text height in tenths of a mm, border wear in percent,
// specks per line. Counters: character accuracy per class; "points" the share of the
// decimal points read as "."; "column_texts" the texts a vertical word makes (1 is right).
struct DrawingClass {
  const char* name;
  const char* family;
  bool vertical;
  double emPerHeight;  // the em of the face for a text of the given height
  std::vector<QString> lines;
};
const DrawingClass kDrawing[] = {
    {"latin_dims",
     "DejaVu Sans Condensed",
     false,
     1 / 0.73,
     {QString::fromUtf16(u"120.5 R25 \u03c630"), QString::fromUtf16(u"2-M6 45\u00b0 0.05"),
      QString::fromUtf16(u"SCALE 1:2 \u00b10.1"), QString::fromUtf16(u"12\u00d730 #4 50%"), "(3.2) 6/8 C1.5"}},
    {"latin_words", "DejaVu Sans Condensed", false, 1 / 0.73, {"Gear housing", "drawn by", "Material SS400"}},
    {"japanese_h",
     "IPAPGothic",
     false,
     1 / 0.88,
     {QString::fromUtf16(u"図名 尺度 材質"), QString::fromUtf16(u"設計 製図 検図"),
      QString::fromUtf16(u"承認 日付 品番"), QString::fromUtf16(u"数量 備考")}},
    {"japanese_v",
     "IPAPGothic",
     true,
     1 / 0.88,
     {QString::fromUtf16(u"図名"), QString::fromUtf16(u"尺度"), QString::fromUtf16(u"材質"),
      QString::fromUtf16(u"設計"), QString::fromUtf16(u"製図"), QString::fromUtf16(u"検図"),
      QString::fromUtf16(u"承認"), QString::fromUtf16(u"備考")}},
};

int gTexts = 0;  // the lines of the last text callback
void CountingCallback(int count, char** strings, double* heights, double* anchors, double angle, int first) {
  TextCallback(count, strings, heights, anchors, angle, first);
  gTexts = count;
}

void BM_DrawingTextAccuracy(benchmark::State& state) {
  IcrClassifier*& shipped = icrtest::ShippedClassifier();
  if (!shipped) {
    state.SkipWithError("resources/default.icr could not be opened");
    return;
  }
  rastIcrTrain(0, 0, &shipped);
  const std::int16_t upright[1] = {0};
  rastIcrInit(upright, 1);
  const double dpi = static_cast<double>(state.range(0)), height = static_cast<double>(state.range(1)) / 10;
  const int minSize = static_cast<int>(1.016 / 25.4 * dpi), maxSize = static_cast<int>(10.16 / 25.4 * dpi);
  for (auto _ : state) {
    long points = 0, pointsRead = 0, columns = 0, columnTexts = 0;
    for (const DrawingClass& c : kDrawing) {
      icrtest::Render how;
      how.family = c.family;
      how.vertical = c.vertical;
      how.pixelSize = static_cast<int>(height * c.emPerHeight / 25.4 * dpi + 0.5);
      how.noise = static_cast<double>(state.range(2)) / 100;
      how.speckles = static_cast<int>(state.range(3));
      double sum = 0;
      for (const QString& line : c.lines) {
        how.seed = static_cast<unsigned>(&line - c.lines.data() + 1);
        rastImage image = icrtest::RenderText(line, how);
        rastTextConvert(image, 0, 1.0, CountingCallback, 0, 0, 1, minSize, maxSize, nullptr, 0, nullptr, 0, 0, 0,
                        nullptr, 0);
        rastFreeImage(image);
        const std::string truth = icrtest::ToCp932(line);
        if (std::getenv("ICR_SHOW")) std::printf("%s -> %s (%d)\n", truth.c_str(), gRead.c_str(), gTexts);
        sum += CharacterAccuracy(truth, gRead);
        for (std::size_t k = 1; k + 1 < truth.size(); ++k)
          if (truth[k] == '.' && std::isdigit(static_cast<unsigned char>(truth[k - 1]))) {
            ++points;
            pointsRead += gRead.find(truth.substr(k - 1, 3)) != std::string::npos;
          }
        if (c.vertical) {
          ++columns;
          columnTexts += gTexts;
        }
      }
      state.counters[c.name] = sum / static_cast<double>(c.lines.size());
    }
    state.counters["points"] = points ? static_cast<double>(pointsRead) / static_cast<double>(points) : 1.0;
    state.counters["column_texts"] = static_cast<double>(columnTexts) / static_cast<double>(columns);
  }
}
BENCHMARK(BM_DrawingTextAccuracy)
    ->ArgNames({"dpi", "mm10", "wear", "specks"})
    ->Args({200, 35, 0, 0})
    ->Args({300, 35, 0, 0})
    ->Args({400, 35, 0, 0})
    ->Args({200, 35, 10, 6})
    ->Args({300, 35, 10, 6})
    ->Args({400, 35, 10, 6})
    ->Args({300, 25, 0, 0})
    ->Args({300, 50, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Memory of a classifier holding Latin, digits, kana and title-block kanji in two faces at
// three sizes, as a default classifier would.
void BM_LoadedClassifierMemory(benchmark::State& state) {
  // Destroyed at exit, which removes its temporary folder.
  static const std::unique_ptr<Classifier> japanese = [] {
    auto c = std::make_unique<Classifier>();
    std::int32_t id = c->list->id;
    icrtest::Train(&c->list, id,
                   QString::fromUtf16(
                       u"アイウエオカキクケコサシスセソタチツテトナヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
                       "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
                       "図面番号尺度日付設計製図検査承認名称材料数量寸法単位部品仕上"),
                   {"IPAGothic", "IPAMincho"}, {24, 34, 44});
    return c;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(japanese->Samples());
  state.counters["samples"] = static_cast<double>(japanese->Samples());
  state.counters["classifier_MB"] = static_cast<double>(japanese->Samples()) * sizeof(icrSample) / 1e6;
}
BENCHMARK(BM_LoadedClassifierMemory)->Iterations(1);

}  // namespace
