/*
 * Stores the symbols of the macro language and finds them by folded name; the vector owns each
 * symbol, while the map only points to it.
 */
#include "symbols.h"

#include <cstring>

namespace orbcalc {

std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

void MacroSymbol::Allocate(std::size_t size) {
  // Size 0 still gives non-null data.
  owned = std::make_unique<std::byte[]>(size == 0 ? 1 : size);  // value-initialised: zero
  data = owned.get();
}

MacroSymbol* SymbolTable::Find(std::string_view name) const {
  if (byName_.empty()) return nullptr;
  auto it = byName_.find(NameKey(name));
  return it == byName_.end() ? nullptr : it->second;
}

MacroSymbol* SymbolTable::Add(std::unique_ptr<MacroSymbol> symbol) {
  MacroSymbol* s = Keep(std::move(symbol));
  // emplace leaves an existing entry alone, so the first symbol of a name stays the one found.
  byName_.emplace(NameKey(s->name), s);
  return s;
}

MacroSymbol* SymbolTable::Keep(std::unique_ptr<MacroSymbol> symbol) {
  symbols_.push_back(std::move(symbol));
  return symbols_.back().get();
}

void SymbolTable::Clear() {
  byName_.clear();
  symbols_.clear();
}

}  // namespace orbcalc
