// Trainable classifiers: glyphs are named by their best correlation with stored samples
// under every configured orientation; classifier files hold the samples.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <random>

#include "icr.h"
#include "r2v/chardisplay.h"
#include "qbase/files.h"

namespace {

// The list last passed to one of the calls below, not owned here. The sample review depends on it,
// as it takes no list of its own.
IcrClassifier** gList = nullptr;

void Remember(IcrClassifier** list) {
  if (list) gList = list;
}

// Correlation score 0..255 of two energies and their cross term.
int Score(std::int64_t cross, std::int64_t uu, std::int64_t ss) {
  // An empty glyph scores 0, which also keeps the division away from zero.
  if (uu < 1 || ss < 1) return 0;
  // Cross term over the root of the energies: cross 30 with energies 100 and 25 gives 30 * 255 /
  // 50 = 153. Identical glyphs reach 255.
  double v = std::trunc(static_cast<double>(cross) * 255.0 / std::sqrt(static_cast<double>(uu) * static_cast<double>(ss)));
  // Callers scale their sums with integer division, which can lift the ratio slightly above one.
  return static_cast<int>(std::min(v, 255.0));
}

// The unknown's value for sample cell (i, j) under a rotation (or unrotated), -1 invalid.
inline int UnknownCell(const icrSample& u, const icrRotation* r, int i, int j) {
  if (!r) return u.grid[i][j];
  // The table names the cell of the unknown to read; a negative row means that the turned cell
  // falls outside the glyph.
  int a = r->source[i][j][0];
  if (a < 0) return -1;
  return u.grid[a][r->source[i][j][1]];
}

int CoarseScore(const icrSample& u, const icrSample& s, const icrRotation* r) {
  std::int64_t cross = 0, uu = 0, ss = 0;
  // Only each fourth row and column is read, about a sixteenth of the work of FullScore.
  for (int i = 0; i < kGlyphSide; i += 4)
    for (int j = 0; j < kGlyphSide; j += 4) {
      int uv = UnknownCell(u, r, i, j);
      // An outside cell is left out of all three sums, so it counts neither for nor against the
      // match.
      if (uv < 0) continue;
      int sv = s.grid[i][j];
      cross += uv * sv;
      uu += uv * uv;
      ss += sv * sv;
    }
  // The common divisor cancels in the ratio, apart from rounding; an energy below 25 becomes 0 and
  // gives score 0.
  return Score(cross / 25, uu / 25, ss / 25);
}

int FullScore(const icrSample& u, const icrSample& s, const icrRotation* r) {
  std::int64_t cross = 0;
  for (int i = 0; i < kGlyphSide; ++i)
    for (int j = 0; j < kGlyphSide; ++j) {
      int uv = UnknownCell(u, r, i, j);
      if (uv >= 0) cross += uv * s.grid[i][j];
    }
  // Uses the stored energies, so both samples must have sumsqrs set, on the same scale as the
  // divided cross term.
  return Score(cross / 400, u.sumsqrs, s.sumsqrs);
}

void Put16(std::string& out, std::int16_t v) {
  // High byte first, so 0x4000 is written as 40 00 and the files read alike on any machine.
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
  // With 1 and 3 in use the answer is 2; an id becomes free again when its classifier is closed.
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

void icrFreeSamples(icrSample* s) {
  while (s) {
    // Read before the delete, which destroys the link to the rest.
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
                int* score, const icrSample** best, const std::vector<icrRotation>& rotations) {
  // Score and best are optional; the other four outputs are required.
  if (!label || !confidence || !angle || !size) return 0;
  // Lower than Score can return, so the first usable sample is accepted even with score 0.
  int bestScore = -32000;
  std::memset(label, 0, kLabelBytes);
  *angle = 0;
  *size = unknown.gsize;
  const icrSample* bestSample = nullptr;
  for (IcrClassifier* c = list; c; c = c->next)
    for (icrSample* s = c->samples; s; s = s->next)
      for (const icrRotation& r : rotations) {
        // A sample stored with an angle is compared only at that angle and without turning, as its
        // grid already shows the glyph that way. A sample with angle 0 is tried under each
        // rotation.
        if (s->orient != 0 && s->orient != r.angle) continue;
        const icrRotation* turn = s->orient != 0 ? nullptr : &r;
        int v = CoarseScore(unknown, *s, turn);
        // The coarse score is a filter: the full comparison runs only if the coarse one already
        // beats the best so far.
        if (v > bestScore) v = FullScore(unknown, *s, turn);
        if (v <= bestScore) continue;
        if (s->gsize <= 0 && s->size <= 0) continue;
        // A missing size is filled in from the other one and stays in the stored sample. Both are
        // needed for the reported size: an unknown of 30 matching a sample of size 10 and glyph
        // size 20 gives 30 * 10 / 20 = 15.
        if (s->gsize <= 0) s->gsize = s->size;
        if (s->size <= 0) s->size = s->gsize;
        std::memcpy(label, s->id, kLabelBytes);
        // Angles are reported as non-negative, so -90 becomes 270.
        int a = r.angle;
        if (a < 0) a += 360;
        if (a > 360) a -= 360;
        *angle = a;
        *size = std::max(1, static_cast<int>(static_cast<std::int64_t>(unknown.gsize) * s->size / s->gsize));
        bestScore = v;
        bestSample = s;
      }
  *confidence = std::max(0, bestScore * 100 / 255);
  // Without a match the score stays at -32000, the confidence is 0, the label is empty and the
  // result is still 1.
  if (score) *score = bestScore;
  if (best) *best = bestSample;
  return 1;
}

void icrLearn(IcrClassifier* list, icrSample* glyph, const char* label, int size, int angle) {
  // Takes ownership of the glyph: it goes to the head of the first training classifier's list, or
  // is deleted when none is training.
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
  // An empty file is accepted as a classifier without samples.
  if (first == EOF) return 0;
  std::ungetc(first, f);
  std::int16_t h[10];
  for (std::int16_t& w : h)
    if (!Get16(f, &w)) return 64;
  // The grid side must match because the records are read straight into grids of that size.
  if (h[0] != 0x4000 || h[1] != 2 || h[2] != 0 || h[4] != kGlyphSide || h[5] != kGlyphSide) return 64;
  // The fourth word must be 2 unless the caller accepts any file. icrWriteFile puts 1 there, so
  // its files need loadAnyFile.
  if (h[3] != 2 && !loadAnyFile) return 16;
  // Records keep the file's order (a round trip through a save keeps the list as it was).
  icrSample** tail = &c->samples;
  while (*tail) tail = &(*tail)->next;
  // Looking one byte ahead tells a proper end of file from a record cut short, which returns 32.
  for (int next; (next = std::fgetc(f)) != EOF;) {
    std::ungetc(next, f);
    auto* s = new (std::nothrow) icrSample;
    if (!s) return -2;
    bool whole = std::fread(s->id, 1, kLabelBytes, f) == kLabelBytes && Get16(f, &s->orient) && Get16(f, &s->size) &&
                 Get16(f, &s->gorient) && Get16(f, &s->gsize);
    for (int i = 0; whole && i < kGlyphSide; ++i) whole = std::fread(s->grid[i], 1, kGlyphSide, f) == kGlyphSide;
    if (!whole) {
      // Only the broken record is freed here; those already appended stay with the classifier for
      // the caller to free.
      delete s;
      return 32;
    }
    // The energy is not kept in the file, and FullScore needs it.
    s->sumsqrs = icrSumSquares(*s);
    *tail = s;
    tail = &s->next;
    ++*count;
  }
  return 0;
}

int icrWriteFile(const std::string& path, std::int32_t* count, const icrSample* samples) {
  *count = 0;
  // The file must already exist and be readable and writable; saving does not create a new one.
  if (path.empty() || ::access(path.c_str(), R_OK | W_OK) != 0) return 19;
  std::string out;
  std::minstd_rand filler(static_cast<unsigned>(std::random_device{}()));
  for (std::int16_t w : {0x4000, 2, 0, 1, kGlyphSide, kGlyphSide}) Put16(out, w);
  // Fills the header up to the ten words the reader takes; it does not check these four.
  for (int k = 0; k < 4; ++k) Put16(out, static_cast<std::int16_t>(filler() % 40));
  std::int32_t n = 0;
  for (const icrSample* s = samples; s; s = s->next, ++n) {
    out.append(s->id, kLabelBytes);
    // Field order and sizes must stay the same as in icrReadFile.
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
    // Reading may have failed partway, so samples can already be attached.
    icrFreeSamples(c->samples);
    delete c;
    if (read == -2) return 27;
    *errorCode = read;
    return 19;
  }
  // Chosen before the new classifier is linked in, so the search sees only the others.
  c->id = FreeId(*list);
  c->next = *list;
  *list = c;
  *fileID = c->id;
  *numOfChars = count;
  return 0;
}

int rastIcrTrain(std::int32_t fileID, std::int32_t trainOn, IcrClassifier** list) {
  Remember(list);
  // Switching one classifier on switches the others off, so one at most is training. Switching off
  // touches only the one named, and an unknown id with trainOn 1 leaves none training.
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
    // A classifier without samples writes nothing, and the call still returns 0 with a count of 0.
    if (c->id != fileID || !c->samples) continue;
    int status = icrWriteFile(fileName ? fileName : "", numOfChars, c->samples);
    if (status) return status;
  }
  return 0;
}

int rastIcrClose(std::int32_t* fileID, IcrClassifier** list) {
  Remember(list);
  // Walking over the links themselves lets the first classifier be unlinked just like a later one.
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
  // Forgets the list so that a later review does not follow a stale pointer.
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
      // An absent or empty filter lets all samples through; when both are given, a sample must
      // pass both.
      bool skip = numOrients > 0 && orients && std::find(orients, orients + numOrients, s->orient) == orients + numOrients;
      skip = skip || (numLabels > 0 && labels && labels[0] && labels[0][0] && !Listed(s->id, labels, numLabels));
      if (skip) {
        at = &s->next;
        continue;
      }
      for (int i = 0; i < kGlyphSide; ++i)
        for (int j = 0; j < kGlyphSide; ++j) cells[i][j] = s->grid[i][j] == 255 ? -1 : 0;
      gCharDisplay.pattern = columns;
      // One byte longer than a stored label, so the text ends in a zero even when the label fills
      // its field.
      char label[kLabelBytes + 1] = {};
      std::memcpy(label, s->id, kLabelBytes);
      double size = s->size, orient = s->orient;
      int flag = 0;
      int answer = review(3, label, kLabelBytes, &size, &orient, 100, gCharDisplayFunctions.showNothing,
                          gCharDisplayFunctions.showReferencePattern, &flag);
      // The pattern points into local arrays, so it must not outlive the call.
      gCharDisplay.pattern = nullptr;
      // Zero ends the review of this classifier only; the outer loop goes on to the next.
      if (answer == 0) break;
      // A negative answer deletes the sample. The link then already names the next one, so it is
      // not advanced.
      if (answer < 0) {
        *at = s->next;
        delete s;
        continue;
      }
      // Otherwise the values the callback may have edited are stored, with fractions cut off: 12.9
      // becomes 12.
      std::memcpy(s->id, label, kLabelBytes);
      s->size = static_cast<std::int16_t>(std::trunc(size));
      s->orient = static_cast<std::int16_t>(std::trunc(orient));
      at = &s->next;
    }
  }
  return 1;
}
