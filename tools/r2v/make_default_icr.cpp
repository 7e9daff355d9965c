// Makes the default classifier file of the built-in character recognition: every character
// of the set is rendered alone from the IPA fonts (Gothic and Mincho) at three sizes and
// learned through the raster edit engine's own commands (code 82 with a verify
// function that confirms the character and asks for it to be learned), then saved (93).
//
// usage: make_default_icr OUTPUT_FILE
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "icrrender.h"
#include "raster/redit.h"
#include "rastkit/owned_image.h"
#include "redit_fixture.h"

namespace {

// What is learned, and from which faces. Digits, capital letters and drawing symbols come
// from the IPA faces and the DejaVu ones (two faces alone do not teach the letters' shapes
// in other faces); katakana, hiragana and the kanji of title blocks from the IPA faces. Small
// letters are left out: scaled into a glyph, "o", "s", "w" and others are their capitals,
// and drawings letter in capitals. Small kana are left out as well: a glyph keeps a
// character's shape, not its size, so "ッ" would take the place of "ツ". A character drawn
// alone is read as one character whatever its strokes.
// The fixed-pitch faces teach no "O": squeezed into a digit's cell it is drawn as narrow as
// a "0" of the proportional faces, which it would then take (their own "0" is slashed or
// dotted and teaches nothing against it).
// Each set may also be learned from worn renderings (ink borders flipped at random, as a poor
// scan shows thin strokes), so that broken Mincho strokes are still named.
struct CharacterSet {
  const char16_t* characters;
  std::vector<const char*> families;
  std::vector<double> wear = {0};
};
const CharacterSet kSets[] = {
    {u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-=/()<>#%&@", {"DejaVu Sans", "DejaVu Serif", "DejaVu Serif Condensed"}},
    {u"0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ+-=/()<>#%&@", {"IPAGothic", "IPAMincho", "DejaVu Sans Mono"}},
    {u"アイウエオカキクケコサシスセソタチツテトナヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンー"
     u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
     u"図面番号尺度日付設計製図検査承認名称材料数量寸法単位部品仕上",
     {"IPAGothic", "IPAMincho"},
     {0, 0.05}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_default_icr OUTPUT_FILE\n");
    return 2;
  }
  const std::string output = argv[1];
  for (const CharacterSet& set : kSets)
    for (const char* family : set.families)
      if (!icrtest::HaveFont(family)) {
        std::fprintf(stderr, "font %s is missing: scripts/setup installs fonts-ipafont and fonts-dejavu\n", family);
        return 1;
      }
  // Saving needs an existing file: start from a header-only classifier.
  const unsigned char header[20] = {0x40, 0, 0, 2, 0, 0, 0, 2, 0, 20, 0, 20};
  std::ofstream(output, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(header), 20);

  TestLayer layer;
  std::int16_t upright[1] = {0};
  reditICRInit init{upright, 1};
  reditICROpen open{1, const_cast<char*>(output.c_str()), 0, 0, 0};
  if (layer.Send(REDIT_TEXT_ICR_INIT, &init) != 0 || layer.Send(REDIT_TEXT_ICR_OPEN, &open) != 0) {
    std::fprintf(stderr, "cannot open %s as a classifier\n", output.c_str());
    return 1;
  }
  reditICRTrain train{open.fileID, 1};
  layer.Send(REDIT_TEXT_ICR_TRAIN, &train);
  long learned = 0;
  for (const CharacterSet& set : kSets)
    for (const char* family : set.families)
      for (double wear : set.wear)
        for (int size : {24, 34, 48})
          for (QChar c : QString::fromUtf16(set.characters)) {
            icrtest::Render how;
            how.family = family;
            how.pixelSize = size;
            how.noise = wear;
            rastkit::OwnedImage image(icrtest::RenderText(QString(c), how));
            // A worn character is learned only when it is read whole (nine tenths of its ink in
            // one character), never from one of its pieces.
            const long ink = icrtest::Ink(image.get());
            icrtest::ConfirmAs(icrtest::ToCp932(QString(c)), wear > 0 ? ink * 9 / 5 : ink);
            const std::uint32_t w = rastGetImageWidth(image.get()), h = rastGetImageHeight(image.get());
            if (layer.Create(w, h) != 0) return 1;
            rastOrImage(layer.image(), image.get(), 0);
            layer.Send(REDIT_PICK_SELECT);
            layer.Send(REDIT_ADD);
            reditWindow all{{0, 0, static_cast<double>(w - 1), static_cast<double>(h - 1)}};
            layer.Send(REDIT_WINDOW, &all);
            reditTextConvert teach{};
            teach.char_alignment = 50;
            teach.spacesize = 1;
            teach.recogthresh = 100;
            teach.callback = reinterpret_cast<reditTextFn>(icrtest::IgnoreText);
            teach.icrflag = 1;
            teach.maxSpaces = 2;
            teach.minCharSize = 2;
            teach.maxCharSize = 400;
            teach.ptrVerifyFunction = reinterpret_cast<reditTextFn>(icrtest::Confirm);
            layer.Send(REDIT_CONVERT_TEXT, &teach);
            layer.Send(REDIT_CANCEL);
            ++learned;
          }
  reditICRSave save{const_cast<char*>(output.c_str()), open.fileID, 0};
  const int status = layer.Send(REDIT_TEXT_ICR_SAVE, &save);
  std::printf("%ld renderings, %d samples saved to %s (status %d)\n", learned, save.numOfChars, output.c_str(), status);
  return status == 0 ? 0 : 1;
}
