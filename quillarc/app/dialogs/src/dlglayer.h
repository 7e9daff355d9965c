// The layer dialogs: a new layer's name and colour, the layer settings (previews of the
// layers in pages of eight with their visibility, colour and name) and the choice of one
// layer. Layer colours are colour numbers 0 to 6; a layer stores twice its number.
#pragma once

#include <QImage>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "qui/dialog.h"

class QComboBox;

namespace quillarc {

class CImgPDoc;

inline constexpr unsigned kLayerAddDialog = 305;
inline constexpr unsigned kLayerSettingDialog = 342;
inline constexpr unsigned kLayerNameDialog = 381;

// Fills a list with the seven layer colours, each item shown in its display colour.
void FillLayerColourList(QComboBox* list);

class CDlgLayerAdd : public qui::CDialog {
 public:
  CDlgLayerAdd();
  bool OnInitDialog() override;
  void OnOK() override;

  int m_colour = 0;  // colour number
  std::string m_name;
};

class CDlgLayerSetting : public qui::CDialog {
 public:
  CDlgLayerSetting() : qui::CDialog(kLayerSettingDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  int m_viewPos = 0;
  int m_selected = 0;  // layer index + 1
  CImgPDoc* m_doc = nullptr;

  struct LayerRecord {
    int visible = 1;
    int colour = 0;
    std::string name;
  };
  std::vector<LayerRecord> m_layers;

 private:
  static constexpr int kPageSize = 8;
  void ScrollTo(int position, bool forced);
  void Select(int index);
  void StoreChecks();
  void ShowAll(int visible);
  void OnCheck(int slot);
  void OnNameLeft();
  void RefreshButton(int slot);
  const QImage& Preview(int layer, QSize size);

  int m_lastPos = 0;
  std::array<int, kPageSize> m_slotLayer{};
  std::map<int, QImage> m_previews;
  bool m_filling = false;
};

class CDlgLayerName : public qui::CDialog {
 public:
  CDlgLayerName() : qui::CDialog(kLayerNameDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  CImgPDoc* m_doc = nullptr;
  int m_selection = -1;
  std::string m_caption;
};

}  // namespace quillarc
