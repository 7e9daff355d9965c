// The program started without a display: one line on standard error and a plain
// non-zero exit before Qt starts (Qt itself would abort with a core dump).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(ProgramStart, WithoutADisplaySaysSoInOneLineAndExits) {
  // An empty variable names no display either.
  for (const char* emptyDisplay : {"", "DISPLAY", "WAYLAND_DISPLAY"}) {
    SCOPED_TRACE(emptyDisplay);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    if (*emptyDisplay) env.insert(emptyDisplay, "");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLARC_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0);
    QString error = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.startsWith("quillarc: no display")) << error.toStdString();
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
  }
}

}  // namespace
