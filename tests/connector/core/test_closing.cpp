// The connector's closing sequence on both engines: the own dialers row
// (state false; the carrier list of a dedicated connector kept even before
// the first send tick has copied the flag, emptied otherwise), the last two
// lines, and a closing with no connection of its own.
#include "connector/DialFormDb.h"

namespace {

class Closing : public DialFormDb {
protected:
    void closeForm()
    {
        try {
            form->Close(true);
        } catch (const Halted& h) {
            EXPECT_EQ(h.code, 0);
            return;
        }
        ADD_FAILURE() << "the closing did not end the process";
    }
    bool dialerFlag(const char* column)
    {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT \"%1\" FROM \"dialers\" WHERE \"num\" = 3").arg(column));
        return !rs->Eof() && rs->Fields(0).toCBool().value_or(true);
    }
};
ZL_DB_ENGINES(Closing);

TEST_P(Closing, TheOwnRowAndTheLastLines)
{
    struct Row {
        bool dedicated;
        const char* carrierAfter;
    } rows[] = {{true, "C1|C2"}, {false, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dedicated);
        db->Execute("UPDATE \"dialers\" SET \"state\" = TRUE, \"carrier\" = 'C1|C2', \"dedicated\" = ? WHERE \"num\" = 3",
                    -1, {r.dedicated});
        // No send tick has run: the form's copy of the flag is still false,
        // and MainDb is absent.
        form->Dedicated = false;
        form->MainDb.reset();
        closeForm();
        EXPECT_EQ(value("SELECT \"carrier\" FROM \"dialers\" WHERE \"num\" = 3"), r.carrierAfter);
        EXPECT_FALSE(dialerFlag("state"));
        EXPECT_TRUE(ownLog().trimmed().endsWith("Module Stopped")) << ownLog().toStdString();
    }
}

}  // namespace
