// Makes the default classifier file of the built-in character recognition: every character
// of the set is rendered alone from the Latin and Japanese faces of the making set at three
// sizes and learned through the raster edit engine's own commands (code 82 with a verify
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

#include "rendered_text.h"
#include "r2v/chardisplay.h"
#include "raster/redit.h"
#include "rastkit/owned_image.h"
#include "redit_fixture.h"

namespace {

// What is learned, and from which faces. Digits, letters and the symbols of dimensions come
// from the Latin faces of the making set and the IPA ones (a few faces alone do not teach the
// letters' shapes in other faces); kana and the kanji of drawings from the Japanese faces.
// The kanji are those of the words that title blocks, parts lists, revision tables and
// general notes commonly hold (kTitleBlockWords), and the kanji numerals.
// A glyph keeps a character's shape, not its size, so small letters that are their capitals
// scaled ("c", "o", "s", "v", "w", "x", "z") are not learned: the recogniser tells them from
// their capitals by their height in the line; nor is "l", which is "I" in the sans faces. The
// small kana ("ッ", "ゃ") and the long-vowel mark ("ー", a bar as "一" is) are told the same
// way, from the kana and kanji beside them. A character drawn alone is read as one character
// whatever its strokes (the marks of a voiced kana included).
// The fixed-pitch faces teach no "O": squeezed into a digit's cell it is drawn as narrow as
// a "0" of the proportional faces, which it would then take (their own "0" is slashed or
// dotted and teaches nothing against it).
// Each set may also be learned from worn renderings (ink borders flipped at random, as a poor
// scan shows thin strokes), so that broken Mincho strokes are still named.
// A rendering the classifier made so far already names right, and surely, teaches nothing new
// and is not kept: the file holds the shapes that differ, which keeps it small and its reading
// fast however many faces it is made from.
struct CharacterSet {
  std::u16string characters;
  std::vector<const char*> families;
  std::vector<double> wear = {0};
  int surelyNamed = 93;  // a rendering named right with at least this confidence is not kept
};
const std::u16string kSmallLetters = u"abdefghijkmnpqrtuy";
const std::u16string kDimensionSymbols = u"+-\u2212=/()<>#%&@.,:\u00b0\u03c6\u00b1\u00d7";
const std::u16string kLatin = u"0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ" + kSmallLetters + kDimensionSymbols;
// Kana of full size, voiced and semi-voiced ones included.
const std::u16string kKana =
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
    u"ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴ"
    u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    u"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ";
const char16_t kTitleBlockWords[] =
    u"図名 図番 図面番号 品名 品番 部品番号 部品名 材質 材料 数量 個数 員数 重量 質量 尺度 縮尺 投影法 第三角法 "
    u"第一角法 表面処理 熱処理 塗装 硬度 一般公差 普通公差 寸法公差 規格 仕様 単位 寸法 仕上 備考 注記 改訂 訂正 "
    u"変更 記事 摘要 内容 理由 作成 担当 設計 製図 検図 検査 審査 照査 承認 会社名 株式会社 工業 製作所 工事 件名 "
    u"名称 氏名 年月日 日付 版 枚 頁 記号 型式 形式 購入品 標準品 支給品 製品 部署 課長 係長 部長 "
    u"軸 軸受 歯車 平歯車 軸継手 六角穴付 座金 止め輪 平行 割 弁 管 板 蓋 枠 台 脚 腕 棒 線 金具 箱 鋼 鋼板 鉄 "
    u"鋳鉄 銅 真鍮 黄銅 炭素鋼 合金 樹脂 焼入 焼戻 焼鈍 窒化 浸炭 高周波 亜鉛 鍍金 黒染 陽極酸化 電解研磨 研削 "
    u"旋削 切削 溶接 溶断 電気 電源 配線 配管 油圧 空気 水 圧力 温度 制御 盤 機械 装置 器 "
    u"特記 指示 無き 角 面取 糸面 外径 内径 深さ 板厚 全周 片側 両側 現場 塗料 色 指定 除く 以下 以上 以外 同上 "
    u"同一 左右 上下 前後 中心 基準 最大 最小 許容 幾何 平面度 直角度 真円度 同軸度 位置度 振れ 穴 通し 貫通 下穴 "
    u"皿 等配 等分 均等 組立 加工 追加 確認 試験 漏れ 品質 注意 事項 図示 箇所 記入 参照 詳細 断面 矢視 拡大 部分 "
    u"長さ 幅 高さ 厚さ 径 距離 間隔 個所 組 式 本 個 一 二 三 四 五 六 七 八 九 十";

// The kanji of the words, each once.
std::u16string Kanji() {
  std::u16string out;
  for (const char16_t* c = kTitleBlockWords; *c; ++c)
    if (*c >= 0x4E00 && *c <= 0x9FFF && out.find(*c) == std::u16string::npos) out.push_back(*c);
  return out;
}

const std::vector<const char*> kLatinFaces = {"DejaVu Sans", "Liberation Sans", "Liberation Serif",
                                              "FreeSans",    "FreeSerif",       "osifont"};
const std::vector<const char*> kFixedPitchFaces = {"Liberation Mono", "FreeMono", "IPAGothic", "IPAMincho"};
const std::vector<const char*> kJapaneseFaces = {"IPAGothic",   "IPAMincho",       "IPAexGothic",
                                                 "IPAexMincho", "Sawarabi Gothic", "MotoyaLCedar"};
const std::vector<CharacterSet> kSets = {
    {kLatin + u"O", kLatinFaces},
    {kLatin, kFixedPitchFaces},
    {kKana + Kanji(), kJapaneseFaces, {0, 0.05}, 88},
};
const int kSizes[] = {18, 28, 44};

// Characters whose pieces stand further apart than a lone piece's size: alone they would be
// read as pieces, so they are drawn between two capitals, as in a line ("1:2").
const std::u16string kReadInLine = u":";

// The verify function of the teaching runs: a piece is confirmed as the character, and
// learned, only when it holds the character's whole ink (within a tenth, the pieces of a worn
// rendering included); its neighbours and stray pieces are no characters.
std::string gLabel;
long gInk = 0;
long gKept = 0;
int gSurelyNamed = 0;
int ConfirmWhole(int, char* label, int size, double*, double*, int confidence, IcrShowRasterFn, IcrShowPointsFn,
                 int* train) {
  const long n = gCharDisplay.pointCount;
  if (n * 10 < gInk * 9 || n * 10 > gInk * 11) return -1;
  if (confidence >= gSurelyNamed && std::strncmp(label, gLabel.c_str(), 8) == 0) return 1;
  ++gKept;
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
        std::fprintf(stderr, "font %s is missing: scripts/setup installs it\n", family);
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
  for (const CharacterSet& set : kSets) {
    gSurelyNamed = set.surelyNamed;
    for (const char* family : set.families)
      for (double wear : set.wear)
        for (int size : kSizes)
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
  }
  reditICRSave save{const_cast<char*>(output.c_str()), open.fileID, 0};
  const int status = layer.Send(REDIT_TEXT_ICR_SAVE, &save);
  std::printf("%ld renderings, %ld kept, %d samples saved to %s (status %d)\n", learned, gKept, save.numOfChars,
              output.c_str(), status);
  return status == 0 ? 0 : 1;
}
