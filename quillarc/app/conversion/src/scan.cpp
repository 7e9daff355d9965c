// Scanning a page into a new document: the device chosen from SANE's list, the page
// acquired as bilevel behind a progress dialog that can cancel, its resolution confirmed,
// the temporary raster "_S_C_A_N.tif" written, and a new document on the smallest paper
// that holds the page made with the scan at its top-left.
#include "app/scan.h"

#include <unistd.h>

#include <QEventLoop>
#include <QInputDialog>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "figures/rasterlayer.h"
#include "qscan/scanner.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/paths.h"
#include "shell/units.h"

namespace quillarc {
namespace {

bool AcceptScannedResolution(double*) { return true; }
NewScanDialog g_newScanDialog = &AcceptScannedResolution;

void ReportScanFailure(ScanFailure what, const std::string& kitText = {}) {
  qui::MessageBox(ScanFailureMessage(what, kitText), std::string(), qui::MB_OK | qui::MB_ICONSTOP);
}

// Reads the page on a worker thread while a progress dialog runs; its Cancel stops the
// device. The page only when it was read whole.
std::optional<qscan::ScannedPage> ReadPage(qscan::Scanner& scanner, QWidget* parent) {
  QProgressDialog progress(qui::ToQt("ｽｷｬﾝしています..."), qui::ToQt("ｷｬﾝｾﾙ"), 0, 100, parent);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(0);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  QObject::connect(&progress, &QProgressDialog::canceled, [&scanner] { scanner.Cancel(); });
  std::atomic<long long> done{0}, total{-1};
  std::atomic<bool> finished{false};
  qscan::ScannedPage page;
  qscan::ScanStatus status = qscan::ScanStatus::kFailed;
  std::thread reader([&] {
    status = scanner.Acquire(&page, [&](long long bytes, long long expected) {
      done = bytes;
      total = expected;
    });
    finished = true;
  });
  progress.show();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (finished) {
      loop.quit();
      return;
    }
    if (progress.wasCanceled()) scanner.Cancel();
    const long long expected = total;
    if (expected == 0) {
      progress.setRange(0, 0);  // a hand scanner: length unknown
    } else if (expected > 0) {
      progress.setValue(static_cast<int>(100 * done / expected));
    }
  });
  poll.start(20);
  loop.exec();
  reader.join();
  progress.hide();
  if (status == qscan::ScanStatus::kDone) return page;
  if (status == qscan::ScanStatus::kNoPixelType)
    ReportScanFailure(ScanFailure::kNoBilevelMode);
  else if (status == qscan::ScanStatus::kFailed)
    ReportScanFailure(ScanFailure::kPageFailed, scanner.LastError());
  return std::nullopt;
}

// One page from the device stored by the source selection (or SANE's first); the out
// resolution is the scan's, or the device's default when it lies outside 30..2000 dpi.
std::optional<qscan::ScannedPage> AcquireScannedPage(QWidget* parent, double* resolution) {
  std::optional<qscan::ScannedPage> page;
  double kitDefault = GetDefaultResolution();
  if (!qscan::KitAvailable()) {
    ReportScanFailure(ScanFailure::kNoKit);
  } else {
    qscan::Scanner scanner;
    const std::string device = qui::AfxGetApp()->GetProfileString(kScanSection, kScanDeviceKey, "");
    if (scanner.Open(device) != qscan::ScanStatus::kDone) {
      ReportScanFailure(qscan::ListDevices().empty() ? ScanFailure::kNoDevice : ScanFailure::kDeviceNotOpened);
    } else {
      if (scanner.DefaultResolution() > 0) kitDefault = scanner.DefaultResolution();
      if (scanner.Negotiate(GetDefaultResolution()) != qscan::ScanStatus::kDone) {
        ReportScanFailure(ScanFailure::kNoBilevelMode);
        return std::nullopt;
      }
      page = ReadPage(scanner, parent);
      if (page) *resolution = page->dpi;
    }
  }
  if (*resolution < 30 || *resolution > 2000) *resolution = kitDefault;
  return page;
}

}  // namespace

std::string ScanFailureMessage(ScanFailure what, const std::string& kitText) {
  // The kit's reports of a failed page (SANE's status texts and the scanner module's own).
  static const std::pair<const char*, const char*> kReasons[] = {
      {"Device busy", "スキャナは他のプログラムで使用中です。"},
      {"Document feeder jammed", "原稿送り装置で紙が詰まりました。"},
      {"Document feeder out of documents", "原稿送り装置に原稿がありません。"},
      {"Scanner cover is open", "スキャナのカバーが開いています。"},
      {"Error during device I/O", "スキャナとの通信でエラーが発生しました。"},
      {"Out of memory", "メモリが不足しています。"},
      {"Access to resource has been denied", "スキャナを使用する権限がありません。"},
      {"Operation not supported", "スキャナがこの操作に対応していません。"},
      {"Invalid argument", "スキャナの設定が正しくありません。"},
      {"the device delivered no rows", "スキャナから画像が届きませんでした。"},
  };
  switch (what) {
    case ScanFailure::kNoKit:
      return "スキャナを使用できません。\nスキャナのドライバ (SANE) が見つかりません。";
    case ScanFailure::kNoDevice:
      return "スキャナが見つかりません。\nスキャナが接続され、電源が入っていることを確認してください。";
    case ScanFailure::kDeviceNotOpened:
      return "スキャナを開くことができません。\nスキャナが他のプログラムで使用中か、使用する権限がありません。";
    case ScanFailure::kNoBilevelMode:
      return "スキャナを白黒２値に設定できません。\nこのスキャナは白黒２値の読み取りに対応していません。";
    case ScanFailure::kPageFailed: break;
  }
  for (const auto& [kit, reason] : kReasons)
    if (kitText == kit) return std::string("スキャン中にエラーが発生しました。\n") + reason;
  return "スキャン中にエラーが発生しました。" + (kitText.empty() ? std::string() : "\n(" + kitText + ")");
}

void SetNewScanDialog(NewScanDialog dialog) { g_newScanDialog = dialog ? dialog : &AcceptScannedResolution; }

int ScanPaperCode(int width, int height) {
  const int longer = std::max(width, height), shorter = std::min(width, height);
  auto firstHolding = [&](int from) {
    for (int code = from; code < from + 6; ++code) {
      int first = 0, second = 0;
      PaperTableSize(code, &first, &second);
      if (first > longer && second > shorter) return code;
    }
    return -1;
  };
  auto surplus = [&](int code) {
    int first = 0, second = 0;
    PaperTableSize(code, &first, &second);
    return static_cast<long long>(first) * second - static_cast<long long>(width) * height;
  };
  const int b = firstHolding(6);
  if (b < 0) return kPaperCustom;
  const int a = firstHolding(0);
  return a >= 0 && surplus(a) < surplus(b) ? a : b;
}

void CImgPApp::OnScan() {
  qui::CMDIFrameWnd* frame = GetMainWnd();
  if (!frame || !frame->GetWidget()) return;
  double resolution = 0;
  std::optional<qscan::ScannedPage> page = AcquireScannedPage(frame->GetWidget(), &resolution);
  if (!page) return;
  if (!g_newScanDialog(&resolution)) return;
  const std::string scanFile = MakeTempFilePath(kScanFileName);
  if (!qscan::WriteBilevelTiff(scanFile, *page, resolution)) return;
  const int height = static_cast<int>(ConvertToMm(kUnitPixel, page->height, resolution));
  const int width = static_cast<int>(ConvertToMm(kUnitPixel, page->width, resolution));
  const int scanRows = page->height;
  page.reset();
  struct RemoveScanFile {
    std::string path;
    ~RemoveScanFile() { ::unlink(path.c_str()); }
  } removeScanFile{scanFile};

  // The new document takes its page from the defaults, which are given back afterwards.
  PaperSettings& paper = DefaultPaperSettings();
  const double keptResolution = GetDefaultResolution();
  const PaperSettings kept = paper;
  if (resolution > 0) SetDefaultResolution(resolution);
  if (width > 0) paper.width = width;
  if (height > 0) paper.height = height;
  paper.orientation = paper.width < paper.height ? 0 : 1;
  paper.paperCode = ScanPaperCode(paper.width, paper.height);
  DocumentCreationState().quietMode = 2;
  qui::CDocument* made = Templates().empty() ? nullptr : Templates().front()->OpenDocumentFile(nullptr);
  DocumentCreationState().quietMode = 0;
  SetDefaultResolution(keptResolution);
  paper.paperCode = kept.paperCode;
  paper.width = kept.width;
  paper.height = kept.height;
  paper.orientation = kept.orientation;

  auto* document = dynamic_cast<CImgPDoc*>(made);
  if (!document) return;
  // The scan goes to the layer's top-left corner (a paste point is the bottom-left corner,
  // in rows from the top), as the page lay on the scanner's bed.
  if (CRasterLayer* layer = document->Layer(document->m_currentLayer))
    layer->PasteImageFileAt(CDPoint(0.0, scanRows), scanFile);
  document->ClearSelection(0);
  document->UpdateAllViews(nullptr);
}

void CImgPApp::OnSelectScanSource() {
  if (!qscan::KitAvailable()) {
    ReportScanFailure(ScanFailure::kNoKit);
    return;
  }
  const std::vector<qscan::Device> devices = qscan::ListDevices();
  if (devices.empty()) {
    ReportScanFailure(ScanFailure::kNoDevice);
    return;
  }
  const std::string stored = GetProfileString(kScanSection, kScanDeviceKey, "");
  QStringList items;
  int current = 0;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    items << QString::fromStdString(devices[i].vendor + " " + devices[i].model + " (" + devices[i].name + ")");
    if (devices[i].name == stored) current = static_cast<int>(i);
  }
  QWidget* parent = GetMainWnd() ? GetMainWnd()->GetWidget() : nullptr;
  QInputDialog dialog(parent);
  dialog.setWindowTitle(qui::ToQt("ｽｷｬﾅ指定"));
  dialog.setLabelText(qui::ToQt("ｽｷｬﾅを選択してください"));
  dialog.setComboBoxItems(items);
  dialog.setTextValue(items[current]);
  if (dialog.exec() != QDialog::Accepted) return;
  const int chosen = static_cast<int>(items.indexOf(dialog.textValue()));
  if (chosen < 0) return;
  WriteProfileString(kScanSection, kScanDeviceKey, devices[static_cast<std::size_t>(chosen)].name.c_str());
}

}  // namespace quillarc
