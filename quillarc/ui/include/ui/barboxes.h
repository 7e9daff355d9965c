// The three boxes of the toolbars: line width, line type and layer. Each wraps the combo
// box a toolbar created; a box not attached yet, or whose combo is gone or has left its
// bar (customising), is skipped by every operation.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QPointer>
#include <string>
#include <vector>

namespace quillarc {

// Fills a list with "W01".."W16", one per line width (item data = its index).
void FillLineWidthNames(QComboBox* combo);
// Fills a list with one item per line type (item data = its index), each shown as the
// type's dash pattern at 4 pixels a millimetre.
void FillLineTypeSamples(QComboBox* combo, int itemHeight);

// Called after the line-type box (which 1) or the line-width box (which 2) made the
// user's choice the current value; the program applies it to the active drawing's
// selection. Null: nothing more happens.
using LineStyleChosen = void (*)(int which);
void SetLineStyleChosen(LineStyleChosen hook);

// Called with the index of the layer the user picked in the layer box; the program makes
// it the active drawing's current layer. Null: nothing more happens.
using LayerChosen = void (*)(int index);
void SetLayerChosen(LayerChosen hook);

class CBarComboBox {
 public:
  bool IsAttached() const { return combo_ && combo_->parentWidget(); }
  void Attach(QComboBox* combo, const QFont& font);
  QComboBox* Combo() const { return combo_; }
  void SetCurSel(int index);
  int GetCurSel() const;
  int GetCount() const;

 protected:
  QPointer<QComboBox> combo_;
};

// "W01".."W16", one per line width; choosing one makes it the current width and hands
// it to the line-style hook.
class CLineWidthComboBox : public CBarComboBox {
 public:
  void Fill();
};

// One item per line type (item data = its index), drawn as the type's dash pattern;
// choosing one makes it the current line type and hands it to the line-style hook.
class CLineTypeComboBox : public CBarComboBox {
 public:
  void Fill(int itemHeight);
};

// The active document's layers, or empty and disabled without a document. Each item shows
// a square swatch of the layer's display colour (colour indices, one per name; none
// without them) in a one-pixel black frame, then its name; picking one hands its index to
// the layer hook. Fill with the document's layers or none is the box's SetDocument.
class CLayerComboBox : public CBarComboBox {
 public:
  void Fill(const std::vector<std::string>* layerNames, const std::vector<int>* colours = nullptr);

 private:
  QPointer<QComboBox> connected_;
};

}  // namespace quillarc
