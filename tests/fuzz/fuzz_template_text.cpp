// Template text: a settings text, subject and body of a templates row (the
// operator's, or imported) parse without fault; what the writer makes of the
// result reads back to the same text.
#include "FuzzInput.h"

#include "shared/db/TemplateSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    static bool quiet = [] {
        mdlDatabase::TemplateUnknownSettingReporter() = [](const QString&) {};
        return true;
    }();
    (void)quiet;
    fuzz::Input in(data, size);
    const QString subject = in.text('\x01');
    const QString body = in.text('\x01');
    const QString settings = in.restText();

    TemplateSettings rec;
    mdlDatabase::DefaultTemplateSettings(rec);
    mdlDatabase::ParseTemplateSettings(rec, settings, subject, body, true);
    QString text, s, b;
    mdlDatabase::WriteTemplateSettings(rec, text, s, b);

    TemplateSettings again;
    mdlDatabase::DefaultTemplateSettings(again);
    mdlDatabase::ParseTemplateSettings(again, text, s, b, false);
    QString text2, s2, b2;
    mdlDatabase::WriteTemplateSettings(again, text2, s2, b2);
    ZL_FUZZ_CHECK(text2 == text && s2 == s && b2 == b);

    TemplateSettings chain;
    mdlDatabase::DefaultTemplateSettings(chain);
    mdlDatabase::ReadTemplateSettingsFirstWins(chain, settings, subject, body);
    mdlDatabase::MergeTemplateSettings(chain, rec);
    return 0;
}
