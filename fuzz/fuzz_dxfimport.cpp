// The main program's DXF import (adding a drawing to the figures): the input is a DXF file
// converted through the exchange engine, then read as the import reads it: the header, the
// layers, every entity by its kind, and the items of each referenced block.
#include <set>
#include <string>
#include <vector>

#include "exchange/dxfengine.h"
#include "fuzz_support.h"

namespace {

using namespace quillarc;

// One record of the kind, read from the entities or from a block; the reader's answer.
template <class Rec>
int ReadOne(int index, const std::string* block, int (*top)(int, Rec*), int (*inBlock)(int, const std::string&, Rec*)) {
  Rec rec;
  return block ? inBlock(index, *block, &rec) : top(index, &rec);
}

// Every item of the entities (no block) or of a block; the blocks that references name.
void ReadItems(const std::string* block, std::vector<std::string>* referenced) {
  const int count = block ? GetDxfBlockItemCount(*block) : GetDxfEntityCount();
  for (int i = 0; i < count; ++i) {
    switch (block ? GetDxfBlockItemKind(i, *block) : GetDxfEntityKind(i)) {
      case kDxfLine: ReadOne(i, block, ReadDxfLine, ReadDxfBlockLine); break;
      case kDxfCircle: ReadOne(i, block, ReadDxfCircle, ReadDxfBlockCircle); break;
      case kDxfArc: ReadOne(i, block, ReadDxfArc, ReadDxfBlockArc); break;
      case kDxfPoint: ReadOne(i, block, ReadDxfPoint, ReadDxfBlockPoint); break;
      case kDxfSolid: ReadOne(i, block, ReadDxfSolid, ReadDxfBlockSolid); break;
      case kDxfTrace: ReadOne(i, block, ReadDxfTrace, ReadDxfBlockTrace); break;
      case kDxfText: ReadOne(i, block, ReadDxfText, ReadDxfBlockText); break;
      case kDxfVertex: ReadOne(i, block, ReadDxfVertex, ReadDxfBlockVertex); break;
      case kDxfPolyline: ReadOne(i, block, ReadDxfPolyline, ReadDxfBlockPolyline); break;
      case kDxf3dFace: ReadOne(i, block, ReadDxf3dFace, ReadDxfBlock3dFace); break;
      case kDxfShape: ReadOne(i, block, ReadDxfShape, ReadDxfBlockShape); break;
      case kDxfAttdef: ReadOne(i, block, ReadDxfAttdef, ReadDxfBlockAttdef); break;
      case kDxfAttrib: ReadOne(i, block, ReadDxfAttrib, ReadDxfBlockAttrib); break;
      case kDxfDimension: {
        DxfDimensionRec rec;
        if (block ? ReadDxfBlockDimension(i, *block, &rec) : ReadDxfDimension(i, &rec)) referenced->push_back(rec.block);
        break;
      }
      case kDxfInsert: {
        DxfInsertRec rec;
        if (block ? ReadDxfBlockInsert(i, *block, &rec) : ReadDxfInsert(i, &rec)) referenced->push_back(rec.block);
        break;
      }
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::PutFile("drawing.dxf", data, size);
  if (!ConvertDxfThroughEngine(path, fuzz::WorkFolder(), fuzz::WorkFolder(), static_cast<int>(size & 1), 0)) {
    if (DxfDatabaseHeld()) FreeDxfDatabase();
    return 0;
  }
  DxfHeaderRec header;
  ReadDxfHeaderVariables(&header);
  for (const std::string& name : GetDxfLayerNames()) {
    DxfLayerRec layer;
    GetDxfLayer(name, &layer);
  }
  // The entities, then each referenced block once (a block's own references join the list).
  std::vector<std::string> referenced;
  ReadItems(nullptr, &referenced);
  std::set<std::string> read;
  for (std::size_t k = 0; k < referenced.size(); ++k) {
    const std::string block = referenced[k];
    if (!read.insert(block).second) continue;
    DxfBlockRec head;
    if (ReadDxfBlockHead(block, &head)) ReadItems(&block, &referenced);
  }
  WalkDxfEntities();
  FreeDxfDatabase();
  return 0;
}
