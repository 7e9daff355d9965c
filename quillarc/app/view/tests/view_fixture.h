// A drawing document of a given sheet shown in a view of a given client size (the layer
// has no pixels, so the page is the sheet), reset to zoom 1.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "app/document.h"
#include "app/view.h"
#include "app_fixture.h"
#include "qui/resources.h"
#include "shell/displaycolors.h"
#include "shell/pens.h"

namespace quillarc::testing {

class DocumentViewTest : public ::testing::Test {
 protected:
  // Call from SetUp.
  void Open(int widthMm, int heightMm, int clientW, int clientH) {
    qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
    ResetDrawingState();
    DisplayColors().Init(false);
    doc.m_pageWidth = widthMm;
    doc.m_pageHeight = heightMm;
    doc.m_layers.push_back(std::make_unique<CRasterLayer>());
    ASSERT_TRUE(view.Create(nullptr, &doc));
    view.GetWidget()->resize(clientW, clientH);
    view.OnSize(0, clientW, clientH);
    view.OnCmdMsg(kZoomResetCommand, nullptr);
  }
  void TearDown() override { doc.RemoveView(&view); }

  ProgramHome home_;
  OwnTempFolder temp_;
  CImgPDoc doc;
  CImgPView view;
};

}  // namespace quillarc::testing
