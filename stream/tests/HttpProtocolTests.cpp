// The text forms of HTTP apart from the network: the response header block, the chunked coding (in
// one piece = in many), base64 credentials, lengths, proxy addresses and the request as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/HttpProtocol.h"
#include "stream/HttpRequest.h"
#include "stream/NetText.h"
#include "stream/tests/StreamTestSupport.h"

using namespace streamtest;

namespace {

// Keeps the list's order and its repeated names, so comparing the result with an expected vector
// also checks where each header stands.
std::vector<std::pair<std::string, std::string>> Pairs(NetHeaderList& list) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < list.Count(); ++i) pairs.emplace_back(list.Name(i), list.Value(i));
  return pairs;
}

// The block fed in pieces of the given size, each call seeing everything received so far.
bool FeedInPieces(const std::string& block, size_t piece, NetHeaderList* headers, http::ResponseHeaderParser* p) {
  // Here have is the length of a prefix, not an offset: Feed gets the block from its first byte on
  // every call. A 20-byte block in pieces of 7 is fed as 7, 14 and then 20 bytes. The loop stops
  // at the first true, and false means the whole block was given without an end. The piece must be
  // above 0, or have would never grow.
  for (size_t have = 0; have < block.size();) {
    have = std::min(block.size(), have + piece);
    if (p->Feed(block.data(), static_cast<int>(have), headers)) return true;
  }
  return false;
}

// Runs a body through one decoder in pieces and returns the data. The outcome goes to failed: 0
// when the decoder ended, 1 when the body ran out first, or the decoder's own negative code, in
// which case the data decoded before it is still returned.
std::string Decode(const std::string& body, size_t piece, int* failed) {
  http::ChunkedDecoder decoder;
  decoder.Reset();
  std::string out;
  *failed = 0;
  // Pieces after the end are not given to the decoder, but bytes after the end within the same
  // piece are, so feeding in one piece is what tests that they are dropped.
  for (size_t at = 0; at < body.size() && !decoder.Ended(); at += piece) {
    // A copy, because Decode works in place: after the call the first n bytes of part are data and
    // the framing is gone. For a piece that held only framing n is 0.
    std::string part = body.substr(at, piece);
    int n = decoder.Decode(&part[0], static_cast<int>(part.size()));
    if (n < 0) {
      *failed = n;
      return out;
    }
    out.append(part, 0, static_cast<size_t>(n));
  }
  if (!decoder.Ended()) *failed = 1;
  return out;
}

}  // namespace

TEST(ResponseHeaderBlock, LinesAndPseudoHeaders) {
  struct Case {
    const char* name;
    std::string block;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    // 0 means the block takes up the whole text.
    size_t bodyAt;  // where the block ends
  };
  // The body bytes at the end show that BlockLength stops at the empty line even when more has
  // already been received.
  const std::string icy = "ICY 200 OK\r\nicy-genre:  Rock  \r\nicy-br:128\r\n\r\nBODY";
  const std::string lfOnly = "HTTP/1.0 206 Partial Content\nContent-Range: bytes 0-0/10\n\nB";
  // The status line comes out as three entries ahead of the real headers: respondant, code and
  // message. Header names and values lose the blanks around them and keep those inside, while the
  // message keeps its trailing blanks too. A line without a colon is counted in the block's
  // length, so "B: 2" after it already belongs to the body. Without a status the three entries are
  // still there, the last two empty, and Status is -1.
  const Case cases[] = {
      {"streaming server",
       icy,
       200,
       {{"respondant", "ICY"}, {"code", "200"}, {"message", "OK"}, {"icy-genre", "Rock"}, {"icy-br", "128"}},
       icy.find("BODY")},
      {"line feeds alone",
       lfOnly,
       206,
       {{"respondant", "HTTP/1.0"}, {"code", "206"}, {"message", "Partial Content"}, {"Content-Range", "bytes 0-0/10"}},
       lfOnly.size() - 1},
      {"blanks and tabs",
       "HTTP/1.1\t \t404   Not   Found  \r\n  \tX-A \t:  v a l  \r\n\r\n",
       404,
       {{"respondant", "HTTP/1.1"}, {"code", "404"}, {"message", "Not   Found  "}, {"X-A", "v a l"}},
       0},
      {"a line without a colon ends the block",
       "HTTP/1.1 200 OK\r\nA: 1\r\nnot a header\r\nB: 2\r\n",
       200,
       {{"respondant", "HTTP/1.1"}, {"code", "200"}, {"message", "OK"}, {"A", "1"}},
       std::string("HTTP/1.1 200 OK\r\nA: 1\r\nnot a header\r\n").size()},
      {"repeated names stay twice",
       "HTTP/1.1 200 OK\r\nSet: a\r\nset: b\r\n\r\n",
       200,
       {{"respondant", "HTTP/1.1"}, {"code", "200"}, {"message", "OK"}, {"Set", "a"}, {"set", "b"}},
       0},
      {"no status", "garbage\r\n\r\n", -1, {{"respondant", "garbage"}, {"code", ""}, {"message", ""}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t bodyAt = c.bodyAt ? c.bodyAt : c.block.size();
    // Fed whole or a byte at a time, the block reads the same.
    for (size_t piece : {c.block.size(), size_t{1}, size_t{7}}) {
      SCOPED_TRACE(piece);
      // The parser carries its progress from call to call and the list gathers headers, so each
      // piece size needs a new pair.
      NetHeaderList headers;
      http::ResponseHeaderParser parser;
      ASSERT_TRUE(FeedInPieces(c.block, piece, &headers, &parser));
      EXPECT_EQ(parser.Status(), c.status);
      EXPECT_EQ(Pairs(headers), c.headers);
      EXPECT_EQ(static_cast<size_t>(parser.BlockLength()), bodyAt);
    }
  }
  NetHeaderList headers;
  http::ResponseHeaderParser unfinished;
  // The 20 bytes stop inside the second line, before any line feed, so the block has not ended.
  EXPECT_FALSE(unfinished.Feed("HTTP/1.1 200 OK\r\nA: 1", 20, &headers));
}

// A CR that neither ends a line nor comes before another CR refuses the block, as soon as the byte after
// it has come; the body's bytes are not looked at.
TEST(ResponseHeaderBlock, ABareCrRefusesTheBlock) {
  struct Case {
    const char* name;
    std::string block;
    bool refused;
  };
  // What decides is the byte after the CR: "\r\r\n" passes because the first CR comes before
  // another CR and the second before the line feed, while "\rX" is refused even at the start of a
  // line. In the last case the empty line has ended the block before the CR is reached.
  const Case cases[] = {
      {"lines ended by CR alone", "HTTP/1.1 200 OK\rContent-Length: 5\r\rhello", true},
      {"a CR inside a value", "HTTP/1.1 200 OK\r\nA: a\rb\r\n\r\n", true},
      {"a CR at the start of a line", "HTTP/1.1 200 OK\r\n\rX: 1\r\n\r\n", true},
      {"CRs before the line feed", "HTTP/1.1 200 OK\r\r\nA: 1\r\n\r\n", false},
      {"a CR in the body", "HTTP/1.1 200 OK\r\n\r\nbody\rX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {c.block.size(), size_t{1}}) {
      NetHeaderList headers;
      http::ResponseHeaderParser parser;
      // FeedInPieces goes on after a refusal, since Feed returns false for it as it does for an
      // unfinished block. Fed a byte at a time, this also checks that a refusal lasts: the empty
      // line that comes later must not end the block after all.
      bool ended = FeedInPieces(c.block, piece, &headers, &parser);
      EXPECT_EQ(parser.Refused(), c.refused);
      EXPECT_EQ(ended, !c.refused);
    }
  }
  NetHeaderList headers;
  http::ResponseHeaderParser parser;
  // 16 bytes are the 15 of the status line and its CR. Neither ended nor refused means the parser
  // waits for more, so a caller has to ask Refused to tell the two kinds of false apart.
  EXPECT_FALSE(parser.Feed("HTTP/1.1 200 OK\r", 16, &headers));
  EXPECT_FALSE(parser.Refused()) << "its line feed may still come";
}

TEST(ChunkedCoding, DecodesTheSameInOnePieceAsInMany) {
  struct Case {
    const char* name;
    std::string body;
    std::string data;
    int failed;  // 0 ended, 1 not ended yet, kMalformed
  };
  // The size line of 0 ends the body by itself, with no empty line after it, as the second case
  // shows. Data is handed out as it comes: of 8 announced bytes the 3 received are returned.
  // Sixteen digits here make 2^60, which an int64_t could hold, so the decoder's limit lies lower.
  // In the negative case 16 bytes follow "-10", so a decoder that skipped the sign would read the
  // body without an error.
  const Case cases[] = {
      {"one chunk", "4\r\nabcd\r\n0\r\n\r\n", "abcd", 0},
      {"several, hex in either case", "3\r\nabc\r\nA\r\n0123456789\r\nf\r\n0123456789ABCDE\r\n0\r\n",
       "abc0123456789"
       "0123456789ABCDE",
       0},
      {"extensions and line feeds alone", "2;name=value\nhi\n0;last\n", "hi", 0},
      {"what follows the end is dropped", "1\r\nx\r\n0\r\n\r\nTRAILING", "x", 0},
      {"cut short", "8\r\nabc", "abc", 1},
      {"a size line beyond its cap", "1" + std::string(http::kMaxChunkLine, ';') + "\r\nx", "",
       http::ChunkedDecoder::kMalformed},
      {"sixteen hexadecimal digits", "1000000000000000\r\nx", "", http::ChunkedDecoder::kMalformed},
      {"blanks after the size, before an extension", "3 \t;x\r\nabc\r\n0  \r\n", "abc", 0},
      {"a negative size", "-10\r\n0123456789abcdef\r\n0\r\n", "", http::ChunkedDecoder::kMalformed},
      {"a size without digits", "XX1000\r\nx\r\n0\r\n", "", http::ChunkedDecoder::kMalformed},
      {"text after the size", "4 four\r\nabcd\r\n0\r\n", "", http::ChunkedDecoder::kMalformed},
      {"a blank before the size", " 4\r\nabcd\r\n0\r\n", "", http::ChunkedDecoder::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole body first, then each size from 1 to 32 that is shorter than it, so that cuts fall
    // inside size lines, between CR and LF and within data. The 14 bytes of "one chunk" are run at
    // 14 and at 1 to 13.
    std::vector<size_t> pieces = {c.body.size()};
    for (size_t piece = 1; piece <= 32 && piece < c.body.size(); ++piece) pieces.push_back(piece);
    for (size_t piece : pieces) {
      SCOPED_TRACE(piece);
      int failed = 0;
      std::string data = Decode(c.body, piece, &failed);
      EXPECT_EQ(failed, c.failed);
      // For a malformed body only the code counts; what was decoded before it is not compared.
      if (c.failed != http::ChunkedDecoder::kMalformed) {
        EXPECT_EQ(data, c.data);
      }
      // One fault would tend to show at many piece sizes, so the test stops at the first that
      // fails.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The body decoder passes over the bytes before the start across chunks and pieces alike.
TEST(ChunkedCoding, BytesBeforeTheStartArePassedOver) {
  // Chunks of 4, 8 and 3 bytes, 15 bytes of data in all.
  const std::string body = "4\r\nabcd\r\n8\r\nefghijkl\r\n3\r\nmno\r\n0\r\n\r\n";
  for (bool chunked : {true, false}) {
    const std::string wire = chunked ? body : std::string("abcdefghijklmno");
    // With chunks ending at 4, 12 and 15, these starts fall at the beginning, inside the first
    // chunk, on its end, one byte into the second, on the second's end, on the end of the data and
    // beyond it.
    for (int64_t skip : {0, 3, 4, 5, 12, 15, 40}) {
      for (size_t piece : {wire.size(), size_t{1}, size_t{5}}) {
        SCOPED_TRACE(testing::Message() << chunked << " skip " << skip << " piece " << piece);
        http::BodyDecoder decoder;
        decoder.Reset(chunked, skip);
        std::string data;
        // Unlike Decode above, this loop does not stop at the end, so Take must accept the pieces
        // after it and add nothing for them.
        for (size_t at = 0; at < wire.size(); at += piece) {
          std::string part = wire.substr(at, piece);
          int n = decoder.Take(&part[0], static_cast<int>(part.size()));
          ASSERT_GE(n, 0);
          data.append(part, 0, static_cast<size_t>(n));
        }
        // substr throws for a position beyond the size, hence the cap at 15: starts of 15 and 40
        // both expect no data.
        EXPECT_EQ(data, std::string("abcdefghijklmno").substr(std::min<size_t>(15, static_cast<size_t>(skip))));
        // A plain body has no end mark, so its decoder cannot tell that it is over.
        EXPECT_EQ(decoder.Ended(), chunked);
        // Skip is what remains to be passed over: a start of 40 leaves 25 after 15 bytes, one of 5
        // leaves 0.
        EXPECT_EQ(decoder.Skip(), std::max<int64_t>(0, skip - 15));
      }
    }
  }
}

TEST(HttpText, ContentRangesAndLengths) {
  struct Range {
    const char* text;
    bool ok;
    int64_t first, count;
  };
  // Both ends are included, so the count is last - first + 1: 1000-1099 gives 100. The total may
  // be "*" but may not be missing, and the form with "=", as requests write it, is refused.
  const Range ranges[] = {
      {"bytes 1000-1099/5000", true, 1000, 100},
      {"bytes 0-0/*", true, 0, 1},
      {"bytes  7-7/8  ", true, 7, 1},
      {"bytes 5000000000-5999999999/6000000000", true, 5000000000LL, 1000000000},
      {"bytes 10-9/20", false, 0, 0},
      {"bytes=0-9/10", false, 0, 0},
      {"bytes 0-9", false, 0, 0},
      {"bytes */10", false, 0, 0},
      {"items 0-9/10", false, 0, 0},
      {"bytes 0-9/10 x", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.text);
    int64_t first = -1, count = -1;
    ASSERT_EQ(http::ParseContentRange(r.text, &first, &count), r.ok);
    if (r.ok) {
      EXPECT_EQ(first, r.first);
      EXPECT_EQ(count, r.count);
    }
  }

  struct Lengths {
    std::vector<const char*> values;
    bool ok;
    int64_t length;
  };
  // No header and a single unreadable one both count as an unknown length, not as an error.
  // Repeats must agree: "12" with " 12 " is 12, while "12" with "13", or with something
  // unreadable, is refused.
  const Lengths lengths[] = {
      {{}, true, kNetUnknownLength},    {{"12"}, true, 12},      {{"12", " 12 "}, true, 12}, {{"12", "13"}, false, 0},
      {{"x"}, true, kNetUnknownLength}, {{"12", "x"}, false, 0},
  };
  for (const Lengths& l : lengths) {
    NetHeaderList headers;
    // An unrelated header comes first, so the length has to be found by its name.
    headers.Append("Content-Type", "audio/mpeg");
    for (const char* v : l.values) headers.Append("Content-Length", v);
    int64_t length = 0;
    ASSERT_EQ(http::ContentLengthOf(headers, &length), l.ok) << l.values.size();
    if (l.ok) {
      EXPECT_EQ(length, l.length);
    }
  }
}

TEST(HttpText, Base64LengthsAndProxyAddresses) {
  struct Encoded {
    std::string plain, encoded;
  };
  // One, two and three bytes give two, one and no padding signs. The last entry holds a zero byte,
  // so its length is passed to the string; without it the string would end after the first byte.
  const Encoded encodings[] = {
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"user:password", "dXOdmcazLCVlf29zKA=="},
      {std::string("\xff\x00\x80", 3), "/wCA"},
  };
  for (const Encoded& e : encodings) {
    SCOPED_TRACE(e.plain);
    EXPECT_EQ(S(http::Base64Encode(e.plain.data(), static_cast<int>(e.plain.size()))), e.encoded);
  }
  EXPECT_EQ(S(http::Base64Encode("", 0)), "");

  struct Length {
    const char* text;
    int64_t value;
  };
  // Blanks around the digits are allowed, but a sign or trailing text is not. A number too large
  // for int64_t gives -1 instead of wrapping round.
  const Length lengths[] = {{"0", 0},    {" 123 ", 123}, {"5000000000", 5000000000LL}, {"", -1},
                            {"12a", -1}, {"-5", -1},     {"99999999999999999999", -1}};
  for (const Length& l : lengths) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(http::ParseLength(l.text), l.value);
  }
  EXPECT_EQ(http::ParseLength(nullptr), nettext::kNotANumber);

  struct Proxy {
    const char* address;
    const char* host;
    int32_t port;
  };
  // The port is 8080 only when there is no colon. Once there is one, a missing, zero, too large or
  // non-numeric port gives kBadPort, and the host is still filled in.
  const Proxy proxies[] = {{"proxy.example", "proxy.example", 8080},
                           {"  proxy.example  :3128", "proxy.example", 3128},
                           {"p:0", "p", kBadPort},
                           {"p:99999", "p", kBadPort},
                           {"p:x", "p", kBadPort},
                           {"p:", "p", kBadPort}};
  for (const Proxy& p : proxies) {
    SCOPED_TRACE(p.address);
    TString<char> host;
    int32_t port = 0;
    http::ParseProxyAddress(p.address, &host, &port);
    EXPECT_EQ(S(host), p.host);
    EXPECT_EQ(port, p.port);
  }
}

TEST(HttpText, TheRequestAsWritten) {
  struct Case {
    const char* name;
    const char* url;
    const char* scheme;
    uint16_t port;
    uint32_t mode;
    int64_t start, length;
    bool proxy;
    std::string expected;
  };
  // The lines that the http cases share. Location names the port even where the URL leaves it out,
  // and carries no credentials.
  const std::string headers = "Host: h\r\nLocation: http://h:80/p\r\n";
  // A range's end is included, so it is start + length - 1: 10 bytes from 5000000000 end at
  // 5000000009. From 0 with unknown length there is no Range line, and from a later start the
  // range stays open. Only reads repeat it as Requested-range; a put of known length from 0 sends
  // Content-length instead. Through a proxy the request line holds the full URL with its port, and
  // for http the credentials are taken out of it, while the ftp URL keeps its user.
  const Case cases[] = {
      {"plain", "http://h/p", "http", 80, kNetRead, 0, kNetUnknownLength, false,
       "GET /p HTTP/1.1\r\n" + headers + "\r\n"},
      {"from an offset", "http://h/p", "http", 80, kNetRead, 1000, kNetUnknownLength, false,
       "GET /p HTTP/1.1\r\n" + headers + "Range: bytes=1000-\r\nRequested-range: bytes=1000-\r\n\r\n"},
      {"the probe", "http://h/p", "http", 80, kNetRead, 0, 1, false,
       "GET /p HTTP/1.1\r\n" + headers + "Range: bytes=0-0\r\nRequested-range: bytes=0-0\r\n\r\n"},
      {"beyond 4 GB", "http://h/p", "http", 80, kNetRead, 5000000000LL, 10, false,
       "GET /p HTTP/1.1\r\n" + headers +
           "Range: bytes=5000000000-5000000009\r\nRequested-range: bytes=5000000000-5000000009\r\n\r\n"},
      {"credentials", "http://name:secret@h/p", "http", 80, kNetRead, 0, kNetUnknownLength, false,
       "GET /p HTTP/1.1\r\n" + headers + "Authorization: Basic bmFtZTpzZWNyZXQ=\r\n\r\n"},
      {"a user without password", "http://name@h/p", "http", 80, kNetRead, 0, kNetUnknownLength, false,
       "GET /p HTTP/1.1\r\n" + headers + "Authorization: Basic bmFtZQ==\r\n\r\n"},
      {"a put of known length", "http://h/p", "http", 80, kNetWrite, 0, 20, false,
       "PUT /p HTTP/1.1\r\n" + headers + "Content-length: 20\r\n\r\n"},
      {"a put from an offset", "http://h/p", "http", 80, kNetWrite, 10, kNetUnknownLength, false,
       "PUT /p HTTP/1.1\r\n" + headers + "Range: bytes=10-\r\n\r\n"},
      {"through a proxy", "http://h/p", "http", 80, kNetRead, 0, kNetUnknownLength, true,
       "GET http://h:80/p HTTP/1.1\r\n" + headers + "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n"},
      {"the host's credentials, then the proxy's", "http://name:secret@h/p", "http", 80, kNetRead, 0, kNetUnknownLength,
       true,
       "GET http://h:80/p HTTP/1.1\r\n" + headers +
           "Authorization: Basic bmFtZTpzZWNyZXQ=\r\nProxy-Authorization: Basic cHU6cHA=\r\n\r\n"},
      {"ftp through a proxy", "ftp://u@h/p", "ftp", 21, kNetRead, 0, kNetUnknownLength, true,
       "GET ftp://u@h:21/p HTTP/1.1\r\nHost: h\r\nLocation: ftp://h:21/p\r\nProxy-Authorization: Basic "
       "cHU6cHA=\r\n\r\n"},
  };
  ProxySettings proxy{"proxy:3128", "pu", "pp"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetUrl url = ParseUrl(c.url);
    HttpRequestInputs in;
    in.scheme = c.scheme;
    // The inputs hold pointers to url and proxy, so both must outlive the call to
    // BuildHttpRequest.
    in.url = &url;
    in.port = c.port;
    in.mode = c.mode;
    in.start = c.start;
    in.length = c.length;
    // A null proxy asks for the direct form of the request.
    in.proxy = c.proxy ? &proxy : nullptr;
    TString<char> text;
    ASSERT_EQ(BuildHttpRequest(in, &text), 0);
    // The whole text is compared, so the order and spelling of the header lines are fixed as well.
    EXPECT_EQ(S(text), c.expected);
    // No request tells the server this computer's name.
    EXPECT_EQ(S(text).find("From:"), std::string::npos);
  }
}
