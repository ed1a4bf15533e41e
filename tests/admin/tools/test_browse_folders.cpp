// The folder picker: its start folder, Select and Cancel, the parent rule,
// the list following the path box, drops of files and folders, and new
// folders of one plain name only ("../x" and "a/b" refused with the
// system's text). Driven through the scripted prompt, as the exchange
// commands run it.
#include "support/FixtureModes.h"
#include "support/ScriptedPrompt.h"
#include "support/ZlTest.h"

#include "admin/tools/frmBrowseFolders.h"
#include "shared/process/ProcessContext.h"

#include <QDir>
#include <QDropEvent>
#include <QInputDialog>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using zladmin::frmBrowseFolders;

namespace {

class BrowseFolders : public ZlTest {
protected:
    // Runs the picker with a handler; its answer.
    QString browse(const QString& start, std::function<void(frmBrowseFolders&)> drive)
    {
        prompt.onWindow("frmBrowseFolders", [drive](QWidget& w) { drive(static_cast<frmBrowseFolders&>(w)); });
        return frmBrowseFolders::BrowseForFolder("Select Carriers Export Folder", start);
    }
    static QStringList listed(frmBrowseFolders& d)
    {
        QStringList out;
        for (int i = 0; i < d.Dir1.count(); ++i)
            out << d.Dir1.item(i)->data(Qt::UserRole).toString();
        return out;
    }
    static void drop(QWidget* target, const QString& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The drop goes to the widget the drag entered, as a user's would.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    ScriptedPrompt prompt;
};

TEST_F(BrowseFolders, StartSelectCancelAndUp)
{
    const QString base = path("pick");
    FixtureModes::Folder(base + "/a/b");
    FixtureModes::Folder(base + "/a/c");
    // An empty start opens on the desktop; Cancel answers "".
    EXPECT_EQ(browse(QString(), [](frmBrowseFolders& d) {
                  EXPECT_EQ(d.windowTitle(), "Select Carriers Export Folder");
                  EXPECT_EQ(d.Text1.text(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
                  QTest::mouseClick(&d.btnCancel, Qt::LeftButton);
              }),
              "");
    // The close box answers "" too.
    EXPECT_EQ(browse(base, [](frmBrowseFolders& d) { d.close(); }), "");
    // The list shows the ancestors, the folder and its subfolders; a click
    // puts a row into the path box; Up goes to the parent; a typed folder
    // that does not exist is still what Select answers.
    EXPECT_EQ(browse(base + "/a", [&](frmBrowseFolders& d) {
                  const QStringList rows = listed(d);
                  EXPECT_EQ(rows.first(), "/");
                  EXPECT_TRUE(rows.contains(base));
                  EXPECT_EQ(rows.mid(rows.indexOf(base + "/a")), (QStringList{base + "/a", base + "/a/b", base + "/a/c"}));
                  d.Dir1.setCurrentRow(rows.indexOf(base + "/a/c"));
                  QTest::mouseClick(d.Dir1.viewport(), Qt::LeftButton, Qt::NoModifier,
                                    d.Dir1.visualItemRect(d.Dir1.currentItem()).center());
                  EXPECT_EQ(d.Text1.text(), base + "/a/c");
                  EXPECT_EQ(listed(d).last(), base + "/a/c");
                  QTest::mouseClick(&d.btnUp, Qt::LeftButton);
                  EXPECT_EQ(d.Text1.text(), base + "/a");
                  FixtureModes::Folder(QCoreApplication::applicationDirPath() + "/../screenshots/admin");
                  d.grab().save(QCoreApplication::applicationDirPath() + "/../screenshots/admin/frmBrowseFolders.png");
                  d.Text1.setText(base + "/not-yet");
                  QTest::mouseClick(&d.btnSelect, Qt::LeftButton);
              }),
              base + "/not-yet");
    struct Case {
        const char* in;
        const char* parent;
    };
    for (const Case& c : {Case{"/a/b", "/a"}, Case{"/a/b/", "/a"}, Case{"/a", "/"}, Case{"/", ""}, Case{"", ""},
                          Case{"//a//b", "/a"}})
        EXPECT_EQ(frmBrowseFolders::GetParentFolder(c.in), c.parent) << c.in;
    EXPECT_TRUE(prompt.drained());
}

TEST_F(BrowseFolders, DropsButtonsAndNewFolders)
{
    const QString base = path("pick");
    FixtureModes::Folder(base + "/inner");
    writeFile(base + "/inner/file.txt", "x");
    ctx().DB_Dir = path("Database/");
    prompt.onWindow("InputBox", [](QWidget& w) {
        auto& box = static_cast<QInputDialog&>(w);
        EXPECT_TRUE(box.labelText().startsWith("Create new folder in: \n\n"));
        box.setTextValue("x");
        box.accept();
    });
    for (const char* bad : {"../x", "a/b"})
        prompt.onWindow("InputBox", [bad](QWidget& w) {
            static_cast<QInputDialog&>(w).setTextValue(bad);
            static_cast<QInputDialog&>(w).accept();
        });
    prompt.answer("", ZlAnswer::OK).answer("", ZlAnswer::OK);
    const QString chosen = browse(base, [&](frmBrowseFolders& d) {
        // A dropped file gives its folder, a dropped folder itself.
        drop(&d.Text1, base + "/inner/file.txt");
        EXPECT_EQ(d.Text1.text(), base + "/inner");
        drop(d.Dir1.viewport(), base);
        EXPECT_EQ(d.Text1.text(), base);
        QTest::mouseClick(&d.btnDatabase, Qt::LeftButton);
        EXPECT_EQ(d.Text1.text(), ctx().DB_Dir);
        d.Text1.setText(base);
        QTest::mouseClick(&d.btnNewFolder, Qt::LeftButton);
        EXPECT_EQ(d.Text1.text(), base + "/x");
        d.Text1.setText(base);
        QTest::mouseClick(&d.btnNewFolder, Qt::LeftButton);
        QTest::mouseClick(&d.btnNewFolder, Qt::LeftButton);
        EXPECT_EQ(d.Text1.text(), base);
        // Enter in the list takes the row and selects.
        d.Dir1.setFocus();
        d.Dir1.setCurrentRow(listed(d).indexOf(base + "/x"));
        QTest::keyClick(&d.Dir1, Qt::Key_Return);
    });
    EXPECT_EQ(chosen, base + "/x");
    EXPECT_TRUE(QFileInfo(base + "/x").isDir());
    EXPECT_FALSE(QFileInfo(path("x")).exists());
    EXPECT_FALSE(QFileInfo(base + "/a").exists());
    ASSERT_EQ(prompt.boxes.size(), 2);
    EXPECT_EQ(prompt.boxes[0].text, QString::fromLocal8Bit(strerror(EINVAL)));
    EXPECT_TRUE(prompt.drained());
}

}  // namespace
