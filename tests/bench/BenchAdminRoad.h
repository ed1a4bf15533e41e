// The administration program on one engine's run of a bench: a fresh home
// below /tmp with its database filled, the quiet prompt, and the program's
// road to its main window. Start says on stdout why it failed (no database,
// the road ended) and answers false; the end closes the window, drops the
// program's connection and the prompt, then removes the home.
#pragma once

#include "bench/BenchAdmin.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace BenchAdmin {

class AdminRoad {
public:
    // Makes the home and its database; bench names the home's folder.
    AdminRoad(const char* bench, const QString& engine, const QString& pgInfo,
              const std::function<void(DBObject&)>& fill)
        : home_(QStringLiteral("/tmp/zlbench-%1-XXXXXX").arg(QLatin1String(bench))),
          root(home_.path() + QLatin1Char('/'))
    {
        made_ = Prepare(root, pgInfo, fill);
        if (made_)
            std::printf("%s\n", qPrintable(engine));
        else
            std::printf("%s: the database could not be made\n", qPrintable(engine));
    }
    AdminRoad(const AdminRoad&) = delete;
    AdminRoad& operator=(const AdminRoad&) = delete;

    ~AdminRoad()
    {
        delete zladmin::MainWindow();
        mdlZLAdmin::AdminDb.reset();
        SetPrompt(nullptr);
    }

    // Runs the program's start-up; true once its main window stands.
    bool Start()
    {
        if (!made_)
            return false;
        SetPrompt(&prompt_);
        mdlZLAdmin::OwnFolderForTest = ctx().Prog_Dir;
        try {
            mdlZLAdmin::main();
        } catch (const Ended& e) {
            std::printf("  the road ended with %d\n", e.code);
            return false;
        }
        return true;
    }

    zladmin::treeform& form() { return *zladmin::MainWindow()->tree(); }

private:
    QTemporaryDir home_;
    QuietPrompt prompt_;
    bool made_ = false;

public:
    const QString root;  // the home, ending with "/"
};

}  // namespace BenchAdmin
