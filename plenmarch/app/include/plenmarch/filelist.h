// How files reach the main dialog's input list: dropped onto the list box or chosen in the
// image file open dialog. Both take known raster files that exist and ask about every
// other name in the confirmation "確認", whose "スキップ" leaves that file out and whose
// "ｷｬﾝｾﾙ" abandons the whole addition.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qui/dialog.h"

class QListWidget;

namespace plenmarch {

inline constexpr unsigned kConfirmSkipTemplate = 147;
inline constexpr int kSkipAnswer = 1212;

// The open dialog's filter: one entry per raster kind (14), then all files.
extern const char* const kInputFileFilter;

// A name with a short extension (".tiff", or at most three characters after its last '.')
// that is one of the 14 raster extensions, in any case. Only the file name is looked at.
bool IsKnownRasterName(const std::string& path);
// The paths that name known raster files which exist and are no folders, in order.
std::vector<std::string> AcceptInputFiles(const std::vector<std::string>& paths);

// The raster extension of filter index 1 .. 14 of the open dialog (".tif" ... ".cit").
std::string FilterExtension(int filterIndex);
// The file name box after the open dialog's filter changed to filterIndex (1-based): an
// extension of the first 13 (open) or 14 (save) kinds is cut, the new filter's is added,
// and "*" alone becomes empty. An empty name counts as "*.tif".
std::string NameForFilter(const std::string& name, int filterIndex, bool save);

// One file of an addition: accepted (1) or left out (0).
struct PendingFileEntry {
  std::string path;
  std::int32_t accepted = 1;
};

// The confirmation dialog (template 147): the message, the file's name and a caption.
class CConfirmSkipDlg : public qui::CDialog {
 public:
  CConfirmSkipDlg() : qui::CDialog(kConfirmSkipTemplate) {}
  // kSkipAnswer for "スキップ", qui::IDCANCEL for "ｷｬﾝｾﾙ" or closing.
  int Ask(const std::string& message, const std::string& fileName, const std::string& caption);
  bool OnInitDialog() override;

 private:
  std::string message_, fileName_, caption_;
};

// The rule both ways share, over files in order: the pending list, or nothing when the user
// cancelled. askUnknown decides about a name that is not a known raster name.
// filterIndex (1 .. 15) is the open dialog's filter, 0 for a drop.
std::optional<std::vector<PendingFileEntry>> ClassifyFiles(const std::vector<std::string>& paths, int filterIndex);

// The input list box (control 1003): files dropped on it are taken after the drop has
// ended (a question inside the drop would hold the program the files came from), and
// the Delete key asks the owner to remove the selected entries.
class CDropFileListBox {
 public:
  // onAdded runs after files were added by a drop; onDelete on the Delete key.
  CDropFileListBox(QListWidget* list, std::function<void()> onAdded, std::function<void()> onDelete);
  // The drop itself: the pending list, then every accepted path added in order.
  void OnDropFiles(const std::vector<std::string>& paths);
  const std::vector<PendingFileEntry>& Pending() const { return pending_; }

 private:
  QListWidget* list_;
  std::function<void()> onAdded_, onDelete_;
  std::vector<PendingFileEntry> pending_;
};

// The image file open dialog: several files, the raster filter, the acceptance rule on OK.
class CKFileOpenDialog {
 public:
  CKFileOpenDialog(std::string defaultExtension, std::string initialName, std::string filter);
  // IDOK when files were chosen (and not abandoned in the confirmation), else IDCANCEL.
  int DoModal();
  // The pending list walk: first cursor 0, or -1 for an empty list; each step gives the
  // entry's path and flag and the next cursor, -1 (empty path, flag 0) after the last.
  int GetStartPosition() const { return pending_.empty() ? -1 : 0; }
  int GetNextPathName(int& cursor, std::string* path, std::int32_t* accepted) const;
  // The dialog's OK over the chosen paths and filter index (1-based).
  void OnFileNameOK(const std::vector<std::string>& paths, int filterIndex);

  // What the user chose: the paths and the filter index; nothing when cancelled. A test
  // (or a headless run) answers through this handler instead of a window.
  struct Selection {
    std::vector<std::string> paths;
    int filterIndex = 1;
  };
  using Answer = std::function<std::optional<Selection>(const std::string& filter)>;
  static void SetAnswer(Answer answer);

 private:
  std::string defaultExtension_, initialName_, filter_;
  std::vector<PendingFileEntry> pending_;
};

}  // namespace plenmarch
