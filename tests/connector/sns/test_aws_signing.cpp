// The Signature Version 4 pieces against AWS's own published examples: the
// derived key for 20120215/us-east-1/iam, the IAM ListUsers request's
// canonical hash and signature, the digest of no bytes; results stay lower
// case, names are not folded, and a key that is not hex signs nothing.
#include "support/ZlTest.h"

#include "connector/core/frmDial.h"

namespace {

class AwsSigning : public ZlTest {};

const QString Secret = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");

TEST_F(AwsSigning, DerivedKeyMatchesTheDocumentedKey)
{
    EXPECT_EQ(frmDial::GetAwsSigningKey(Secret, "20120215", "us-east-1", "iam"),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
    // Region and service are used as given.
    EXPECT_NE(frmDial::GetAwsSigningKey(Secret, "20120215", "US-east-1", "iam"),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST_F(AwsSigning, ListUsersExampleSignsAsDocumented)
{
    const QString canonical = QStringLiteral(
        "GET\n/\nAction=ListUsers&Version=2010-05-08\n"
        "content-type:application/x-www-form-urlencoded; charset=utf-8\n"
        "host:iam.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
        "content-type;host;x-amz-date\n")
        + frmDial::GetAwsHash(QString());
    const QString hash = frmDial::GetAwsHash(canonical);
    EXPECT_EQ(hash, "f536975d06c0309214f805bb90ccff089219ecd68b2577efef23edd43b7e1a59");
    const QString stringToSign = "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/iam/aws4_request\n" + hash;
    const QString key = frmDial::GetAwsSigningKey(Secret, "20150830", "us-east-1", "iam");
    EXPECT_EQ(frmDial::GetAwsSignature(key, stringToSign),
              "5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
    // A key written in capitals is the same key; the result stays lower case.
    EXPECT_EQ(frmDial::GetAwsSignature(key.toUpper(), stringToSign),
              "5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
}

TEST_F(AwsSigning, HashOfNothingAndBadKeys)
{
    EXPECT_EQ(frmDial::GetAwsHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    for (const char* bad : {"", "abc", "zz00", "12 4"})
        EXPECT_EQ(frmDial::GetAwsSignature(QString::fromLatin1(bad), "text"), QString()) << bad;
}

} // namespace
