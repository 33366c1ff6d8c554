/* SPDX-License-Identifier: MIT */
#include "report_url.h"

#include <gtest/gtest.h>

using namespace sim;

namespace
{

void expect_url(const std::string &text, const std::string &address, uint16_t port,
                const std::string &path)
{
    ReportUrl url;
    EXPECT_EQ(read_report_url(text, url), "") << text;
    EXPECT_EQ(url.address, address) << text;
    EXPECT_EQ(url.port, port) << text;
    EXPECT_EQ(url.path, path) << text;
}

void expect_mistake(const std::string &text, const std::string &mistake)
{
    ReportUrl url{"kept", 7, "/kept"};
    EXPECT_EQ(read_report_url(text, url), mistake) << text;
    EXPECT_EQ(url.address, "kept") << text;
    EXPECT_EQ(url.port, 7) << text;
    EXPECT_EQ(url.path, "/kept") << text;
}

TEST(ReportUrl, HasAddressPortAndPath)
{
    expect_url("http://127.0.0.1:8000/state", "127.0.0.1", 8000, "/state");
    expect_url("http://255.255.255.254:65535/a/b?c=d:e@f&g=%20~!", "255.255.255.254", 65535,
               "/a/b?c=d:e@f&g=%20~!");
    expect_url("http://10.0.0.1:1//", "10.0.0.1", 1, "//");
}

TEST(ReportUrl, NeedsNeitherPortNorPath)
{
    expect_url("http://192.0.2.1", "192.0.2.1", 80, "/");
    expect_url("http://192.0.2.1/", "192.0.2.1", 80, "/");
    expect_url("http://192.0.2.1/a:b", "192.0.2.1", 80, "/a:b");
    expect_url("http://192.0.2.1:81", "192.0.2.1", 81, "/");
}

TEST(ReportUrl, IsOfPlainHttp)
{
    for (const char *text : {"", "h", "http:/", "https://127.0.0.1/", "HTTP://127.0.0.1/",
                             "127.0.0.1:8000/state", " http://127.0.0.1/", "//127.0.0.1/"}) {
        expect_mistake(text, "it must begin with http://");
    }
}

TEST(ReportUrl, HasAnIpv4AddressInDecimals)
{
    const std::string wanted = "an IPv4 address is needed, such as 127.0.0.1, not ";
    expect_mistake("http://", wanted + "\"\"");
    expect_mistake("http:///state", wanted + "\"\"");
    expect_mistake("http://:80/", wanted + "\"\"");
    expect_mistake("http://localhost:8000/state", wanted + "\"localhost\"");
    expect_mistake("http://tv.example/", wanted + "\"tv.example\"");
    expect_mistake("http://[::1]:8000/", wanted + "\"[::1]\"");
    expect_mistake("http://[::1]", wanted + "\"[::1]\"");
    expect_mistake("http://::1/", wanted + "\"\"");
    expect_mistake("http://1.2.3/", wanted + "\"1.2.3\"");
    expect_mistake("http://1.2.3.256/", wanted + "\"1.2.3.256\"");
    expect_mistake("http://1.2.3.4.5/", wanted + "\"1.2.3.4.5\"");
    expect_mistake("http://1.2.3.4?a", wanted + "\"1.2.3.4?a\"");
    expect_mistake("http://1.2.3.4 /", wanted + "\"1.2.3.4 \"");
    expect_mistake("http://2130706433/", wanted + "\"2130706433\"");
    expect_mistake(std::string("http://1.2.3.4\0/", 16), wanted + "\"1.2.3.4\\x00\"");
}

TEST(ReportUrl, HasAPortFrom1To65535)
{
    const std::string wanted = "the port is a number from 1 to 65535, not ";
    expect_mistake("http://1.2.3.4:/", wanted + "\"\"");
    expect_mistake("http://1.2.3.4:", wanted + "\"\"");
    expect_mistake("http://1.2.3.4:0/", wanted + "\"0\"");
    expect_mistake("http://1.2.3.4:65536/", wanted + "\"65536\"");
    expect_mistake("http://1.2.3.4:4294967376/", wanted + "\"4294967376\"");
    expect_mistake("http://1.2.3.4:-1/", wanted + "\"-1\"");
    expect_mistake("http://1.2.3.4:+80/", wanted + "\"+80\"");
    expect_mistake("http://1.2.3.4:80:80/", wanted + "\"80:80\"");
    expect_mistake("http://1.2.3.4:http/", wanted + "\"http\"");
    expect_mistake("http://1.2.3.4:80?a", wanted + "\"80?a\"");
}

TEST(ReportUrl, NamesNoUser)
{
    for (const char *text : {"http://me@1.2.3.4/", "http://me:secret@1.2.3.4:80/", "http://@"}) {
        expect_mistake(text, "names and passwords of users are not sent");
    }
}

/* "POST ", the path, " HTTP/1.0", the line's end and a zero have 300 bytes to stand in. */
TEST(ReportUrl, HasAPathThatFitsIntoTheRequest)
{
    const std::string path = "/" + std::string(282, 'p');
    expect_url("http://1.2.3.4" + path, "1.2.3.4", 80, path);
    expect_mistake("http://1.2.3.4" + path + "p", "the path has more than 283 bytes");
}

TEST(ReportUrl, HasAPathOfPlainCharacters)
{
    const std::string wanted = " has characters that must be escaped, as %20";
    expect_mistake("http://1.2.3.4/a b", "the path \"/a b\"" + wanted);
    expect_mistake("http://1.2.3.4/a\r\nHOST: b", "the path \"/a\\x0d\\x0aHOST: b\"" + wanted);
    expect_mistake("http://1.2.3.4/\x7f", "the path \"/\\x7f\"" + wanted);
    expect_mistake("http://1.2.3.4/\xc3\xbc", "the path \"/\xc3\xbc\"" + wanted);
    expect_mistake(std::string("http://1.2.3.4/\0", 16), "the path \"/\\x00\"" + wanted);
    expect_mistake("http://1.2.3.4/a#b", "a server is not told what follows #");
}

} // namespace
