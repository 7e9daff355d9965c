// The dialog templates of the property pages, the layer and the option dialogs laid out
// as the program lays them out: no control reaches outside its dialog and none covers
// another (group frames excepted, they hold controls by design).
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QWidget>

#include "app_fixture.h"
#include "qui/dialog.h"
#include "qui/resources.h"

namespace quillarc::testing {
namespace {

TEST(DialogLayout, NoControlIsClippedOrCoversAnother) {
  ProgramHome home;
  qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
  const unsigned templates[] = {1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050, 305, 342, 381,
                                390,  369,  363,  362,  367,  368,  358,  380,  310,  328,  329, 348, 349,
                                351,  366,  378,  327,  371,  302,  320,  319,  344,  389,  312, 353, 306,
                                307,  383,  384,  385,  370,  374,  375,  350,  314,  316,  317, 1068};
  for (unsigned id : templates) {
    const qui::DialogTemplate* t = qui::Resources().Dialog(id);
    ASSERT_NE(t, nullptr) << id;
    QWidget dialog;
    const qui::CSize size = qui::DialogUnitsToPixels(*t, t->cx, t->cy);
    dialog.resize(size.cx, size.cy);
    ASSERT_TRUE(qui::BuildDialogControls(&dialog, *t, nullptr));
    std::vector<QWidget*> controls;
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      EXPECT_TRUE(dialog.rect().contains(w->geometry())) << id << " control " << w->property("qui.ctrlId").toUInt();
      if (!qobject_cast<QGroupBox*>(w)) controls.push_back(w);
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
      for (std::size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
            << id << ": " << controls[i]->property("qui.ctrlId").toUInt() << " and "
            << controls[j]->property("qui.ctrlId").toUInt();
  }
}

}  // namespace
}  // namespace quillarc::testing
