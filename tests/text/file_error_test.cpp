// A file's failure is told one way wherever it happens: the path, then the
// system's reason in full-width parentheses, in GBK.
#include "text/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

TEST(FileError, TextIsThePathAndTheReasonInFullWidthParentheses) {
    struct Case {
        std::filesystem::path path;  // UTF-8
        std::errc error;
        std::string text;  // GBK
    };
    const Case cases[] = {
        {"/out/pics/a.tbi", std::errc::no_space_on_device,
         "/out/pics/a.tbi（No space left on device）"_gbk},
        {"/数据/宝贝.txt", std::errc::is_a_directory, "/数据/宝贝.txt（Is a directory）"_gbk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_error_text({c.path, std::make_error_code(c.error)}), c.text);
    }
}

TEST(FileError, LastFileErrorTakesErrno) {
    errno = EACCES;
    EXPECT_EQ(last_file_error("/x/list.txt"),
              (FileError{"/x/list.txt", std::make_error_code(std::errc::permission_denied)}));
}

}  // namespace
}  // namespace quorvane
