// Trainable classifiers: glyphs are named by their best correlation with stored samples
// under every configured orientation; classifier files hold the samples.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <random>

#include "text/character_recognition.h"
#include "r2v/chardisplay.h"
#include "qbase/files.h"

namespace {

IcrClassifier** gList = nullptr;
std::uint64_t gComparisons = 0;

void Remember(IcrClassifier** list) {
  if (list) gList = list;
}

// The unknown as one orientation sees it: its value for every sample cell (i, j), cells
// without a source marked, and the sums over the marked cells of the whole grid and of the
// coarse grid (both indices in 0, 4, 8, 12, 16).
struct View {
  const icrRotation* turn = nullptr;  // none: compared cell by cell
  int cell[kGlyphSide][kGlyphSide];
  bool valid[kGlyphSide][kGlyphSide];
  bool whole = true;  // every cell has a source
  std::int64_t n = 0, sum = 0, sumsq = 0;
  std::int64_t coarseN = 0, coarseSum = 0, coarseSumsq = 0;
  float dir[kDirFeatures];

  View(const icrSample& u, const icrRotation* r) : turn(r) {
    for (int i = 0; i < kGlyphSide; ++i)
      for (int j = 0; j < kGlyphSide; ++j) {
        int v = u.grid[i][j];
        if (r) {
          const int a = r->source[i][j][0];
          v = a < 0 ? -1 : u.grid[a][r->source[i][j][1]];
        }
        valid[i][j] = v >= 0;
        cell[i][j] = std::max(v, 0);
        if (v < 0) {
          whole = false;
          continue;
        }
        ++n;
        sum += v;
        sumsq += v * v;
        if (i % 4 == 0 && j % 4 == 0) {
          ++coarseN;
          coarseSum += v;
          coarseSumsq += v * v;
        }
      }
    icrDirections(cell, dir);
  }
};

// Agreement of the edge directions, -255..255 (both sides are centred and of unit length).
int DirectionScore(const View& u, const icrSample& s) {
  float dot = 0;
  for (int k = 0; k < kDirFeatures; ++k) dot += u.dir[k] * s.dir[k];
  return static_cast<int>(std::clamp(std::trunc(dot * 255.0f + (dot >= 0 ? 1e-4f : -1e-4f)), -255.0f, 255.0f));
}

// Mean-centred correlation, -255..255, of n cells from their sums: a glyph is scored by how
// its ink and paper vary together with the sample's, so that a part of a character, whose
// ink lies within the sample's, no longer scores high against every dense sample. A flat
// glyph or sample scores 0.
int Score(std::int64_t n, std::int64_t cross, std::int64_t su, std::int64_t uu, std::int64_t ss, std::int64_t sss) {
  const double N = static_cast<double>(n);
  const double cov = static_cast<double>(cross) * N - static_cast<double>(su) * static_cast<double>(ss);
  const double vu = static_cast<double>(uu) * N - static_cast<double>(su) * static_cast<double>(su);
  const double vs = static_cast<double>(sss) * N - static_cast<double>(ss) * static_cast<double>(ss);
  if (n < 2 || vu <= 0 || vs <= 0) return 0;
  const double v = cov * 255.0 / std::sqrt(vu * vs);
  return static_cast<int>(std::clamp(std::trunc(v + (v >= 0 ? 1e-9 : -1e-9)), -255.0, 255.0));
}

int CoarseScore(const View& u, const icrSample& s) {
  std::int64_t cross = 0, ss = 0, sss = 0;
  for (int i = 0; i < kGlyphSide; i += 4)
    for (int j = 0; j < kGlyphSide; j += 4) {
      if (!u.valid[i][j]) continue;
      const int sv = s.grid[i][j];
      cross += u.cell[i][j] * sv;
      ss += sv;
      sss += sv * sv;
    }
  return Score(u.coarseN, cross, u.coarseSum, u.coarseSumsq, ss, sss);
}

int FullScore(const View& u, const icrSample& s) {
  std::int64_t cross = 0;
  for (int i = 0; i < kGlyphSide; ++i)
    for (int j = 0; j < kGlyphSide; ++j) cross += u.cell[i][j] * s.grid[i][j];
  if (u.whole) return Score(u.n, cross, u.sum, u.sumsq, s.sum, static_cast<std::int64_t>(s.sumsqrs) * 400);
  // Cells without a source leave the sample's sums as well.
  std::int64_t ss = 0, sss = 0;
  for (int i = 0; i < kGlyphSide; ++i)
    for (int j = 0; j < kGlyphSide; ++j)
      if (u.valid[i][j]) {
        ss += s.grid[i][j];
        sss += s.grid[i][j] * s.grid[i][j];
      }
  return Score(u.n, cross, u.sum, u.sumsq, ss, sss);
}

void Put16(std::string& out, std::int16_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}
bool Get16(std::FILE* f, std::int16_t* v) {
  unsigned char b[2];
  if (std::fread(b, 1, 2, f) != 2) return false;
  *v = static_cast<std::int16_t>((b[0] << 8) | b[1]);
  return true;
}

// The smallest positive id no open classifier uses.
std::int32_t FreeId(const IcrClassifier* list) {
  for (std::int32_t id = 1;; ++id) {
    bool used = false;
    for (const IcrClassifier* o = list; o && !used; o = o->next) used = o->id == id;
    if (!used) return id;
  }
}

// Whether the label is one of the list's (it ends after `count` entries or at an empty one).
bool Listed(const char* label, char** labels, std::int32_t count) {
  for (std::int32_t k = 0; k < count && labels[k] && labels[k][0]; ++k)
    if (SameLabel(label, labels[k])) return true;
  return false;
}

}  // namespace

IcrClassifier** icrEngineList() { return gList; }

std::uint64_t icrComparisons() { return gComparisons; }

int icrSizeFor(const icrSample& unknown, const icrSample* best) {
  if (!best) return unknown.gsize;
  return std::max(1, static_cast<int>(static_cast<std::int64_t>(unknown.gsize) * best->size / best->gsize));
}

void icrFreeSamples(icrSample* s) {
  while (s) {
    icrSample* next = s->next;
    delete s;
    s = next;
  }
}

bool icrAnyTraining(const IcrClassifier* list) {
  for (; list; list = list->next)
    if (list->training) return true;
  return false;
}

int icrClassify(IcrClassifier* list, const icrSample& unknown, char* label, int* confidence, int* angle, int* size,
                int* score, const icrSample** best, const std::vector<icrRotation>& rotations, int* margin) {
  if (!label || !confidence || !angle || !size) return 0;
  int bestScore = -32000;
  // The best score of any character the best one is not a look-alike of.
  int runnerScore = -32000;
  std::memset(label, 0, kLabelBytes);
  *angle = 0;
  *size = unknown.gsize;
  const icrSample* bestSample = nullptr;
  // The unknown under every orientation, and as it is for samples taken at an orientation.
  std::vector<View> views;
  views.reserve(rotations.size());
  for (const icrRotation& r : rotations) views.emplace_back(unknown, &r);
  std::unique_ptr<View> plain;
  for (IcrClassifier* c = list; c; c = c->next)
    for (icrSample* s = c->samples; s; s = s->next)
      for (std::size_t k = 0; k < rotations.size(); ++k) {
        const icrRotation& r = rotations[k];
        if (s->orient != 0 && s->orient != r.angle) continue;
        if (s->orient != 0 && !plain) plain = std::make_unique<View>(unknown, nullptr);
        const View& view = s->orient != 0 ? *plain : views[k];
        // The edge directions count twice as much as the grey cells (they tell a stroke's
        // course, which the wide blur smooths away); the coarse cells stand in for the grey
        // cells until the candidate can beat the best.
        ++gComparisons;
        const int d = 2 * DirectionScore(view, *s);
        int v = (CoarseScore(view, *s) + d) / 3;
        const bool mayBeat = v > bestScore;
        if (mayBeat || (margin && v > runnerScore)) v = (FullScore(view, *s) + d) / 3;
        if (!mayBeat || v <= bestScore) {
          if (margin && v > runnerScore && !icrLookAlike(s->id, label)) runnerScore = v;
          continue;
        }
        if (s->gsize <= 0 && s->size <= 0) continue;
        if (margin && !icrLookAlike(s->id, label)) runnerScore = bestScore;
        if (s->gsize <= 0) s->gsize = s->size;
        if (s->size <= 0) s->size = s->gsize;
        std::memcpy(label, s->id, kLabelBytes);
        int a = r.angle;
        if (a < 0) a += 360;
        if (a > 360) a -= 360;
        *angle = a;
        bestScore = v;
        bestSample = s;
      }
  *size = icrSizeFor(unknown, bestSample);
  *confidence = std::max(0, bestScore * 100 / 255);
  if (margin) *margin = runnerScore == -32000 ? 100 : std::clamp((bestScore - runnerScore) * 100 / 255, 0, 100);
  if (score) *score = bestScore;
  if (best) *best = bestSample;
  return 1;
}

void icrLearn(IcrClassifier* list, icrSample* glyph, const char* label, int size, int angle) {
  glyph->orient = static_cast<std::int16_t>(angle);
  glyph->size = static_cast<std::int16_t>(size);
  SetLabel(glyph->id, label);
  for (IcrClassifier* c = list; c; c = c->next)
    if (c->training) {
      glyph->next = c->samples;
      c->samples = glyph;
      return;
    }
  delete glyph;
}

int icrReadFile(int loadAnyFile, const std::string& path, IcrClassifier* c, std::int32_t* count) {
  *count = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 16;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  int first = std::fgetc(f);
  if (first == EOF) return 0;
  std::ungetc(first, f);
  std::int16_t h[10];
  for (std::int16_t& w : h)
    if (!Get16(f, &w)) return 64;
  if (h[0] != 0x4000 || h[1] != 2 || h[2] != 0 || h[4] != kGlyphSide || h[5] != kGlyphSide) return 64;
  if (h[3] != 2 && !loadAnyFile) return 16;
  // Records keep the file's order (a round trip through a save keeps the list as it was).
  icrSample** tail = &c->samples;
  while (*tail) tail = &(*tail)->next;
  for (int next; (next = std::fgetc(f)) != EOF;) {
    std::ungetc(next, f);
    auto* s = new (std::nothrow) icrSample;
    if (!s) return -2;
    bool whole = std::fread(s->id, 1, kLabelBytes, f) == kLabelBytes && Get16(f, &s->orient) && Get16(f, &s->size) &&
                 Get16(f, &s->gorient) && Get16(f, &s->gsize);
    for (int i = 0; whole && i < kGlyphSide; ++i) whole = std::fread(s->grid[i], 1, kGlyphSide, f) == kGlyphSide;
    if (!whole) {
      delete s;
      return 32;
    }
    icrMeasure(s);
    *tail = s;
    tail = &s->next;
    ++*count;
  }
  return 0;
}

int icrWriteFile(const std::string& path, std::int32_t* count, const icrSample* samples) {
  *count = 0;
  if (path.empty() || ::access(path.c_str(), R_OK | W_OK) != 0) return 19;
  std::string out;
  std::minstd_rand filler(static_cast<unsigned>(std::random_device{}()));
  for (std::int16_t w : {0x4000, 2, 0, 1, kGlyphSide, kGlyphSide}) Put16(out, w);
  for (int k = 0; k < 4; ++k) Put16(out, static_cast<std::int16_t>(filler() % 40));
  std::int32_t n = 0;
  for (const icrSample* s = samples; s; s = s->next, ++n) {
    out.append(s->id, kLabelBytes);
    for (std::int16_t w : {s->orient, s->size, s->gorient, s->gsize}) Put16(out, w);
    for (const auto& strip : s->grid) out.append(reinterpret_cast<const char*>(strip), kGlyphSide);
  }
  // The new contents replace the file in one rename: a crash leaves the old file whole.
  if (!qbase::WriteFileSafely(path, out)) return 6;
  *count = n;
  return 0;
}

int rastIcrOpen(std::int32_t loadAnyFile, const char* fileName, std::int32_t* fileID, std::int32_t* numOfChars,
                std::int32_t* errorCode, IcrClassifier** list) {
  Remember(list);
  *fileID = *numOfChars = *errorCode = 0;
  if (!fileName || !*fileName) {
    *errorCode = 16;
    return 19;
  }
  auto* c = new (std::nothrow) IcrClassifier;
  if (!c) return 27;
  std::int32_t count = 0;
  int read = icrReadFile(loadAnyFile, fileName, c, &count);
  if (read != 0) {
    icrFreeSamples(c->samples);
    delete c;
    if (read == -2) return 27;
    *errorCode = read;
    return 19;
  }
  c->id = FreeId(*list);
  c->next = *list;
  *list = c;
  *fileID = c->id;
  *numOfChars = count;
  return 0;
}

int rastIcrTrain(std::int32_t fileID, std::int32_t trainOn, IcrClassifier** list) {
  Remember(list);
  for (IcrClassifier* c = *list; c; c = c->next) {
    if (c->id == fileID)
      c->training = trainOn == 1;
    else if (trainOn == 1)
      c->training = 0;
  }
  return 1;
}

int rastIcrSave(const char* fileName, std::int32_t fileID, std::int32_t* numOfChars, IcrClassifier** list) {
  Remember(list);
  *numOfChars = 0;
  for (IcrClassifier* c = *list; c; c = c->next) {
    if (c->id != fileID || !c->samples) continue;
    int status = icrWriteFile(fileName ? fileName : "", numOfChars, c->samples);
    if (status) return status;
  }
  return 0;
}

int rastIcrClose(std::int32_t* fileID, IcrClassifier** list) {
  Remember(list);
  for (IcrClassifier** at = list; *at; at = &(*at)->next) {
    IcrClassifier* c = *at;
    if (c->id != *fileID) continue;
    *at = c->next;
    icrFreeSamples(c->samples);
    delete c;
    *fileID = -1;
    return 1;
  }
  return 0;
}

void rastIcrShutDown(IcrClassifier** list) {
  if (list) {
    while (IcrClassifier* c = *list) {
      *list = c->next;
      icrFreeSamples(c->samples);
      delete c;
    }
  }
  if (gList == list) gList = nullptr;
  rastIcrInit(nullptr, 0);
}

int rastTextEnumSamples(std::int32_t numOrients, const std::int16_t* orients, std::int32_t numLabels, char** labels,
                        IcrReviewFn review) {
  if (!review || !gList) return 1;
  signed char cells[kGlyphSide][kGlyphSide];
  const signed char* columns[kGlyphSide];
  for (int i = 0; i < kGlyphSide; ++i) columns[i] = cells[i];
  for (IcrClassifier* c = *gList; c; c = c->next) {
    if (!c->training) continue;
    for (icrSample** at = &c->samples; *at;) {
      icrSample* s = *at;
      bool skip = numOrients > 0 && orients && std::find(orients, orients + numOrients, s->orient) == orients + numOrients;
      skip = skip || (numLabels > 0 && labels && labels[0] && labels[0][0] && !Listed(s->id, labels, numLabels));
      if (skip) {
        at = &s->next;
        continue;
      }
      for (int i = 0; i < kGlyphSide; ++i)
        for (int j = 0; j < kGlyphSide; ++j) cells[i][j] = s->grid[i][j] == 255 ? -1 : 0;
      gCharDisplay.pattern = columns;
      char label[kLabelBytes + 1] = {};
      std::memcpy(label, s->id, kLabelBytes);
      double size = s->size, orient = s->orient;
      int flag = 0;
      int answer = review(3, label, kLabelBytes, &size, &orient, 100, gCharDisplayFunctions.showNothing,
                          gCharDisplayFunctions.showReferencePattern, &flag);
      gCharDisplay.pattern = nullptr;
      if (answer == 0) break;
      if (answer < 0) {
        *at = s->next;
        delete s;
        continue;
      }
      std::memcpy(s->id, label, kLabelBytes);
      s->size = static_cast<std::int16_t>(std::trunc(size));
      s->orient = static_cast<std::int16_t>(std::trunc(orient));
      at = &s->next;
    }
  }
  return 1;
}
