/*
 * Compares the whole record byte for byte, which fixes the order of lines, their ends and the
 * encoding of the folder name.
 */
#include "common/config/install_record.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace kyt {
namespace {

TEST(InstallRecord, FiveLinesEndedByCrLfInCodePage936) {
    EXPECT_EQ(BuildInstallRecord(u"3.0.0.0", u"C:\\KytSoft\\网站防护", "2024-05-01 13:07:09"),
              "[kyt]\r\nversion=3.0.0.0\r\napppath=C:\\KytSoft\\" + WideToAnsi(u"网站防护") +
                  "\r\nsettime=2024-05-01 13:07:09\r\nSYSOK=1\r\n");
}

}  // namespace
}  // namespace kyt
