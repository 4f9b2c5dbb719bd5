/*
 * Checks the byte formats of table and memo files: header, field descriptors, character and number
 * fields, memo block numbers and file names. Most tests call the encoders and decoders directly on
 * strings; the first creates a table through TableFile in a MemFileSystem and reads the bytes of
 * the finished file. Encoded fields are compared whole, in buffers filled with question marks
 * beforehand, so a byte left unwritten shows up.
 */
#include "store/dbf_format.h"

#include <gtest/gtest.h>

#include <string>

#include "store/table_file.h"
#include "services/mem_file_system.h"

namespace wos {
namespace {

TEST(DbfFormat, NewTableBytes) {
  MemFileSystem fs;
  fs.SetToday({2024, 3, 7});
  StoreFailure failure;
  auto t = TableFile::Create(fs, "au", {{"nr", 'C', 8, 0, 0}, {"au", 'c', 80, 0, 0},
                                        {"aunr", 'N', 4, 0, 0}}, &failure);
  ASSERT_NE(t, nullptr);
  t.reset();
  const std::string f = fs.GetFile("au.dbf");
  // The parts are 32 bytes of header, 3 * 32 of descriptors, the bytes 0x0D and 0x00, and the end
  // mark 0x1A. The header length at byte 8 leaves out the end mark, hence 130. The record length
  // at byte 10 is 1 + 8 + 80 + 4 = 93, with one byte for the deletion flag.
  ASSERT_EQ(f.size(), 131u);
  EXPECT_EQ(static_cast<uint8_t>(f[0]), 0x03);
  EXPECT_EQ(static_cast<uint8_t>(f[1]), 124);
  EXPECT_EQ(f[2], 3);
  EXPECT_EQ(f[3], 7);
  EXPECT_EQ(GetLe32(&f[4]), 0u);
  EXPECT_EQ(GetLe16(&f[8]), 130);
  EXPECT_EQ(GetLe16(&f[10]), 93);
  EXPECT_EQ(f.substr(12, 20), std::string(20, '\0'));
  const char* names[] = {"NR", "AU", "AUNR"};
  const char types[] = {'C', 'C', 'N'};
  const int widths[] = {8, 80, 4};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string d = f.substr(32 + 32 * i, 32);
    EXPECT_EQ(std::string(d.c_str()), names[i]);
    EXPECT_EQ(d.substr(0, 11).find_first_not_of('\0', strlen(names[i])), std::string::npos);
    EXPECT_EQ(d[11], types[i]);
    EXPECT_EQ(d[16], widths[i]);
    EXPECT_EQ(d[17], 0);
  }
  EXPECT_EQ(f[128], 0x0D);
  EXPECT_EQ(f[129], 0x00);
  EXPECT_EQ(f[130], 0x1A);
}

TEST(DbfFormat, DescriptorWidthAndDecimals) {
  const std::string d = EncodeDescriptors(
      NormaliseFields({{"longfieldname", 'C', 1000, 0, 0}, {"v1", 'N', 12, 3, 0},
                       {"ab", 'M', 0, 0, 0}}));
  ASSERT_EQ(d.size(), 3u * 32 + 2);
  EXPECT_EQ(std::string(d.c_str()), "LONGFIELDN");  // cut to 10
  EXPECT_EQ(d[10], 0);
  // A character field spreads its width over bytes 16 and 17, low byte first: 1000 = 3 * 256 +
  // 232. A numeric field uses byte 17 for its decimals instead, as the second descriptor shows.
  EXPECT_EQ(static_cast<uint8_t>(d[16]), 1000 % 256);
  EXPECT_EQ(static_cast<uint8_t>(d[17]), 1000 / 256);
  EXPECT_EQ(d[32 + 16], 12);
  EXPECT_EQ(d[32 + 17], 3);
  EXPECT_EQ(d[64 + 11], 'M');
  EXPECT_EQ(d[64 + 16], 10);  // a memo field always gets width 10
}

TEST(DbfFormat, CharacterEncoding) {
  struct Case {
    std::string value;
    int width;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc  "},
      {std::string(300, 'x'), 254, std::string(254, 'x')},
      {"", 3, "   "},
      {std::string("a\0b", 3), 4, std::string("a\0b ", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 10));
    std::string field(static_cast<size_t>(c.width), '?');
    EncodeChar(field.data(), c.width, c.value);
    EXPECT_EQ(field, c.want);
  }
}

TEST(DbfFormat, NumberDecoding) {
  struct Case {
    std::string text;
    int decimals;
    bool is_int;
    double value;
    // The text length less the decimals and the point: 12 - 3 - 1 = 8 in the first row, or the
    // whole length without decimals. A blank field with decimals is still not an integer. Blanks
    // and asterisks read as 0, and letters after the digits end the number.
    int width;
  } cases[] = {
      {"       0.500", 3, false, 0.5, 8},
      {"      -1.250", 3, false, -1.25, 8},
      {"   7", 0, true, 7, 4},
      {"    ", 0, true, 0, 4},
      {"****", 0, true, 0, 4},
      {"  12abc", 0, true, 12, 7},
      {"   ", 2, false, 0, 0},
      {"  -.5", 1, false, -0.5, 3},
      {"  +3", 0, true, 3, 4},
      {"99999999999999999999", 0, false, 1e20, 20},  // beyond 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Number n = DecodeNumber(c.text, c.decimals);
    EXPECT_EQ(n.is_int, c.is_int);
    EXPECT_DOUBLE_EQ(n.AsDouble(), c.value);
    EXPECT_EQ(n.width, c.width);
    EXPECT_EQ(n.decimals, c.decimals);
  }
}

// One value after another, each field's bytes those of its own value and
// shape: an encoding taken again must be of the same value (integer or
// not) in a field of the same width and decimals.
TEST(DbfFormat, NumberEncodingInSequence) {
  // The field's decimals win over the number's: 0.0 with 6 decimals gives 0.000 in a field of 3.
  // At no decimals 0.5 becomes 1, and negative zero loses its sign. 12345.500 takes 9 characters,
  // so a field of 8 is filled with asterisks and the encoder returns false.
  const struct {
    Number value;
    int width;
    int decimals;
    std::string bytes;
  } kSequence[] = {
      {Number::Float(0.0, 6), 12, 6, "    0.000000"},
      {Number::Float(0.0, 6), 12, 6, "    0.000000"},
      {Number::Float(0.0, 6), 10, 6, "  0.000000"},
      {Number::Float(0.0, 6), 10, 3, "     0.000"},
      {Number::Int(0), 10, 3, "     0.000"},
      {Number::Int(0), 10, 0, "         0"},
      {Number::Float(-0.0, 6), 10, 0, "         0"},
      {Number::Float(0.5, 3), 10, 0, "         1"},
      {Number::Float(0.5, 3), 10, 0, "         1"},
      {Number::Float(0.5, 3), 8, 3, "   0.500"},
      {Number::Float(12345.5, 3), 8, 3, "********"},
      {Number::Float(12345.5, 3), 8, 3, "********"},
      {Number::Float(12345.5, 3), 9, 3, "12345.500"},
      {Number::Int(1), 9, 3, "    1.000"},
      // The same 64 bits as an integer and as a double.
      {Number::Float(1.0, 3), 10, 3, "     1.000"},
      {Number::Int(0x3ff0000000000000), 10, 3, "**********"},
  };
  for (const auto& c : kSequence) {
    SCOPED_TRACE(c.bytes);
    std::string field(static_cast<size_t>(c.width), '?');
    EXPECT_EQ(EncodeNumber(field.data(), c.width, c.decimals, c.value), c.bytes[0] != '*');
    EXPECT_EQ(field, c.bytes);
    bool fits = true;
    const std::string text = FormatNumber(c.value, c.width, c.decimals, &fits);
    if (fits) {
      EXPECT_EQ(text, c.bytes);
    }
  }
}

TEST(DbfFormat, MemoBlockField) {
  struct Case {
    std::string text;
    bool ok;
    uint64_t block;
  } cases[] = {
      {"          ", true, 0},
      {"         1", true, 1},
      {"       123", true, 123},
      {std::string("\0\0\0\0\0\0\0\0\0\0", 10), true, 0},
      {"  12  ", false, 0},   // a blank after a digit
      {"      12x ", false, 0},
      {"-        1", false, 0},
      {"99999999999999999999", false, 0},  // beyond any block number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A start value that no row expects, so a decoder that reports success without setting block
    // is caught.
    uint64_t block = 77;
    EXPECT_EQ(DecodeMemoBlock(c.text, &block), c.ok);
    if (c.ok) {
      EXPECT_EQ(block, c.block);
    }
  }
  char field[10];
  ASSERT_TRUE(EncodeMemoBlock(field, 10, 42));
  EXPECT_EQ(std::string(field, 10), "        42");
  // Block 0 is written as blanks, not as a digit, and the decoder reads blanks back as 0.
  ASSERT_TRUE(EncodeMemoBlock(field, 10, 0));
  EXPECT_EQ(std::string(field, 10), std::string(10, ' '));
  EXPECT_FALSE(EncodeMemoBlock(field, 4, 12345));
}

TEST(DbfFormat, MemoHeaderAndBlocks) {
  const std::string h = EncodeMemoHeader(1);
  ASSERT_EQ(h.size(), 512u);
  EXPECT_EQ(h.substr(0, 8), std::string("\x01\0\0\0\0\x02\0\0", 8));
  EXPECT_EQ(h.substr(8, 8), std::string("Quorvel\0", 8));
  EXPECT_EQ(h.substr(16), std::string(496, '\0'));
  // The rows follow length / 512 + 1, which leaves at least one byte free after the text: 511
  // bytes fit one block, but 512 already need a second.
  const struct {
    uint64_t length, blocks;
  } cases[] = {{0, 1}, {1, 1}, {511, 1}, {512, 2}, {1023, 2}, {1024, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(MemoBlocksFor(c.length), c.blocks);
  }
}

TEST(DbfFormat, LayoutFaults) {
  // Writes the header length h and record length r as given, even if they contradict the
  // descriptors. The default 6 suits field_c: the deletion flag and 5 characters.
  // EncodeDescriptors adds the two closing bytes itself, so a consistent header with one field has
  // 32 + 32 + 2 = 66 bytes.
  auto header = [](uint8_t version, int h, const std::string& descriptors, int r = 6) {
    std::string b = EncodeTableHeader(false, {2024, 1, 1}, 0, h, r);
    b[0] = static_cast<char>(version);
    b += descriptors;
    return b;
  };
  const std::string field_c = EncodeDescriptors(NormaliseFields({{"A", 'C', 5, 0, 0}}));
  std::string bad_type = field_c;
  bad_type[11] = 'X';
  // The record would take 1 + 40000 + 30000 = 70001 bytes. The header in its row still says 6, so
  // that row also shows the limit being reported ahead of the mismatch.
  std::string wide = EncodeDescriptors(NormaliseFields(
      {{"A", 'C', 40000, 0, 0}, {"B", 'C', 30000, 0, 0}}));
  struct Case {
    const char* what;
    std::string bytes;
    // The size of the file, which may differ from the bytes passed. If the file ends before the
    // descriptors do, the fault is kShort. If the terminator is found first, a header length that
    // runs past the file is kInconsistent, as with 65535.
    int64_t size;
    HeaderFault want;
  } cases[] = {
      {"good", header(0x03, 66, field_c), 66, HeaderFault::kNone},
      {"short header", std::string(20, '\0'), 20, HeaderFault::kShort},
      {"unknown version", header(0x02, 66, field_c), 66, HeaderFault::kVersion},
      {"other accepted version", header(0x30, 66, field_c), 66, HeaderFault::kNone},
      {"header past file end", header(0x03, 66, field_c), 50, HeaderFault::kShort},
      {"header length too small", header(0x03, 20, field_c), 66, HeaderFault::kShort},
      {"unknown field type", header(0x03, 66, bad_type), 66, HeaderFault::kFieldType},
      {"record past 65535", header(0x03, 98, wide), 98, HeaderFault::kRecordLength},
      // The header's lengths against its descriptors.
      {"terminator alone, as other writers end it", header(0x03, 65, field_c), 65,
       HeaderFault::kNone},
      {"header length one byte long", header(0x03, 67, field_c + '\0'), 67,
       HeaderFault::kInconsistent},
      {"header length a descriptor long", header(0x03, 98, field_c + std::string(32, '\0')), 98,
       HeaderFault::kInconsistent},
      {"header length past the file, terminator early", header(0x03, 65535, field_c), 66,
       HeaderFault::kInconsistent},
      {"descriptors cut by the file's end", header(0x03, 98, field_c.substr(0, 20)), 52,
       HeaderFault::kShort},
      {"descriptor cut by the header length", header(0x03, 50, field_c), 66,
       HeaderFault::kInconsistent},
      {"no terminator", header(0x03, 64, field_c.substr(0, 32)), 64,
       HeaderFault::kInconsistent},
      {"record length one short", header(0x03, 66, field_c, 5), 66, HeaderFault::kInconsistent},
      {"record length one long", header(0x03, 66, field_c, 7), 66, HeaderFault::kInconsistent},
      {"long trailer of versions 0x30-0x32", header(0x30, 65 + 263, field_c + std::string(263, '\0')),
       65 + 263, HeaderFault::kNone},
      {"long trailer of another version", header(0x03, 65 + 263, field_c + std::string(263, '\0')),
       65 + 263, HeaderFault::kInconsistent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableLayout layout;
    EXPECT_EQ(DecodeTableLayout(c.bytes, c.size, &layout), c.want);
  }
  TableLayout layout;
  ASSERT_EQ(DecodeTableLayout(header(0x03, 66, field_c), 66, &layout), HeaderFault::kNone);
  ASSERT_EQ(layout.fields.size(), 1u);
  EXPECT_EQ(layout.record_length, 6);
  EXPECT_EQ(layout.fields[0].offset, 1);
}

TEST(DbfFormat, FileNames) {
  // The extension is looked for in the last part of the path, so the dot in dir.x does not count.
  // An extension that is there stays: a.b.c is left as it is, and its memo name replaces the last
  // part to give a.b.dbt.
  const struct {
    const char *in, *dbf, *dbt, *base;
  } cases[] = {
      {"cs", "cs.dbf", "cs.dbt", "cs"},
      {"core.dbf", "core.dbf", "core.dbt", "core"},
      {"dir.x/t", "dir.x/t.dbf", "dir.x/t.dbt", "t"},
      {"a.b.c", "a.b.c", "a.b.dbt", "a.b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WithExtension(c.in, ".dbf"), c.dbf);
    EXPECT_EQ(MemoFileName(WithExtension(c.in, ".dbf")), c.dbt);
    EXPECT_EQ(BaseName(c.in), c.base);
  }
}

}  // namespace
}  // namespace wos
