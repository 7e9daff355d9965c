// Makes the default classifier file of the built-in character recognition: every character
// of the set is rendered alone from the IPA fonts (Gothic and Mincho) at three sizes and
// learned through the raster edit engine's own commands (code 82 with a verify
// function that confirms the character and asks for it to be learned), then saved (93).
//
// usage: make_default_icr OUTPUT_FILE
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "icrrender.h"
#include "r2v/chardisplay.h"
#include "raster/redit.h"
#include "rastkit/owned_image.h"
#include "redit_fixture.h"

namespace {

// What is learned, and from which faces. Digits, letters and the symbols of dimensions come
// from the IPA faces and the DejaVu ones (two faces alone do not teach the letters' shapes
// in other faces); katakana, hiragana and the kanji of title blocks from the IPA faces.
// The kanji are those of the words drawing title blocks, parts lists, revision tables and
// general notes commonly hold: field names (図名 図番 品名 品番 材質 材料 数量 個数 重量 尺度
// 縮尺 投影法 第三角法 表面処理 熱処理 塗装 硬度 公差 普通 規格 仕様 単位 寸法 仕上 備考 注記
// 改訂 変更 記事 摘要 作成 担当 設計 製図 検図 検査 審査 照査 承認 会社 工事 件名 名称 氏名
// 年月日 日付 版 枚), the kanji numerals 一 to 十, and the words of general notes (全周 面取
// 溶接 穴 指示無き角 以下 特記 除く 外径 内径 深さ 板厚 加工 組立 部品 鋼). Left out: 審 (審査),
// 投 (投影法), 周 (全周) and 件 (件名), which in faces the set is not made from take the places
// of 番, 設 and 図.
// A glyph keeps a character's shape, not its size, so small letters that are their capitals
// scaled ("c", "o", "s", "v", "w", "x", "z") are not learned: the recogniser tells them from
// their capitals by their height in the line; nor is "l", which is "I" in the sans faces.
// Small kana are left out as well, or "ッ" would take the place of "ツ". A character drawn
// alone is read as one character whatever its strokes.
// The fixed-pitch faces teach no "O": squeezed into a digit's cell it is drawn as narrow as
// a "0" of the proportional faces, which it would then take (their own "0" is slashed or
// dotted and teaches nothing against it).
// Each set may also be learned from worn renderings (ink borders flipped at random, as a poor
// scan shows thin strokes), so that broken Mincho strokes are still named.
struct CharacterSet {
  std::u16string characters;
  std::vector<const char*> families;
  std::vector<double> wear = {0};
};
const std::u16string kSmallLetters = u"abdefghijkmnpqrtuy";
const std::u16string kDimensionSymbols = u"+-\u2212=/()<>#%&@.,:\u00b0\u03c6\u00b1\u00d7";
const CharacterSet kSets[] = {
    {u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" + kSmallLetters + kDimensionSymbols,
     {"DejaVu Sans", "DejaVu Serif", "DejaVu Serif Condensed"}},
    {u"0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ" + kSmallLetters + kDimensionSymbols,
     {"IPAGothic", "IPAMincho", "DejaVu Sans Mono"}},
    {u"アイウエオカキクケコサシスセソタチツテトナヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンー"
     u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
     u"図面番号尺度日付設計製図検査承認名称材料数量寸法単位部品仕上質備考年月"
     u"個重縮影第三角表処理熱塗装硬公差普通規格様注記改訂変更事摘要作成担当照会社工氏版枚"
     u"一二四五六七八九十全取溶接穴指示無以下特除外径内深板厚加組立鋼",
     {"IPAGothic", "IPAMincho"},
     {0, 0.05}},
};

// Characters whose pieces stand further apart than a lone piece's size: alone they would be
// read as pieces, so they are drawn between two capitals, as in a line ("1:2").
const std::u16string kReadInLine = u":";

// The verify function of the teaching runs: a piece is confirmed as the character, and
// learned, only when it holds the character's whole ink (within a tenth, the pieces of a worn
// rendering included); its neighbours and stray pieces are no characters.
std::string gLabel;
long gInk = 0;
int ConfirmWhole(int, char* label, int size, double*, double*, int, IcrShowRasterFn, IcrShowPointsFn, int* train) {
  const long n = gCharDisplay.pointCount;
  if (n * 10 < gInk * 9 || n * 10 > gInk * 11) return -1;
  std::memset(label, 0, static_cast<std::size_t>(size));
  std::memcpy(label, gLabel.data(), std::min<std::size_t>(gLabel.size(), 8));
  *train = 1;
  return 1;
}

// The label a character is learned under: drawings write the minus sign as a hyphen.
std::string LabelOf(QChar c) { return c == QChar(0x2212) ? std::string("-") : icrtest::ToCp932(QString(c)); }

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
          for (QChar c : QString::fromStdU16String(set.characters)) {
            icrtest::Render how;
            how.family = family;
            how.pixelSize = size;
            how.noise = wear;
            rastkit::OwnedImage image(icrtest::RenderText(QString(c), how));
            gInk = icrtest::Ink(image.get());
            gLabel = LabelOf(c);
            if (kReadInLine.find(c.unicode()) != std::u16string::npos)
              image.reset(icrtest::RenderText(QString("H") + c + "H", how));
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
            teach.ptrVerifyFunction = reinterpret_cast<reditTextFn>(ConfirmWhole);
            layer.Send(REDIT_CONVERT_TEXT, &teach);
            layer.Send(REDIT_CANCEL);
            ++learned;
          }
  reditICRSave save{const_cast<char*>(output.c_str()), open.fileID, 0};
  const int status = layer.Send(REDIT_TEXT_ICR_SAVE, &save);
  std::printf("%ld renderings, %d samples saved to %s (status %d)\n", learned, save.numOfChars, output.c_str(), status);
  return status == 0 ? 0 : 1;
}
