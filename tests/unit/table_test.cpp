#include <gtest/gtest.h>

#include "base/table.hpp"

TEST(Table, RulesCentredHeadersAndRightAlignedNumbers) {
  std::string t = base::RenderTable({"name", "vault_id", "n"}, {{"alpha", "x1", "7"}, {"b", "y", "-1,234.5"}});
  EXPECT_EQ(t,
            "+-------+----------+----------+\n"
            "| NAME  | VAULT ID |    N     |\n"
            "+-------+----------+----------+\n"
            "| alpha | x1       |        7 |\n"
            "| b     | y        | -1,234.5 |\n"
            "+-------+----------+----------+\n");
}

TEST(Table, WrapsLongCellsAtBlanks) {
  std::string longText = "one two three four five six seven eight";
  std::string word(35, 'w');
  std::string t = base::RenderTable({"a", "b"}, {{longText, word}});
  EXPECT_EQ(t,
            "+-----------------------------+-------------------------------------+\n"
            "|              A              |                  B                  |\n"
            "+-----------------------------+-------------------------------------+\n"
            "| one two three four five six | " + word + " |\n"
            "| seven eight                 |                                     |\n"
            "+-----------------------------+-------------------------------------+\n");
}

TEST(Table, NumericCells) {
  for (std::string yes : {"0", "-3", "1,000", "12.5", "99%", "-0.5%"}) EXPECT_TRUE(base::LooksNumeric(yes)) << yes;
  for (std::string no : {"", "-", "1.", ",1", "1,", "abc", "1a", "10.0.0.1", "1%%"}) EXPECT_FALSE(base::LooksNumeric(no)) << no;
}

TEST(Table, NoRowsStillDrawsTheHeader) {
  EXPECT_EQ(base::RenderTable({"id"}, {}), "+----+\n| ID |\n+----+\n+----+\n");
}

// Borders line up on a terminal: wide characters take two columns,
// combining marks none.
TEST(Table, WidthsCountTerminalColumns) {
  struct Case {
    std::string text;
    size_t columns;
  } cases[] = {
      {"abc", 3},         {"東京", 4},       {"Cafe\u0301", 4},   {"e\u0301\u0323", 1},
      {"\uFF76", 1},      {"\uFF21", 2},     {"\U0001F600", 2}, {"\u2713", 1},
      {"한국", 4},        {"a\u200Bb", 2},   {"", 0},           {"\xE6\x9D", 1},
      // Emoji outside the first two blocks, as a terminal shows them.
      {"\U0001F680", 2},  // rocket
      {"\U0001F6A8", 2},  // police light
      {"\U0001FA84", 2},  // wand
      {"\U0001F004", 2},  // mahjong tile
      {"\U0001F7E2", 2},  // green circle
      {"\u26D4", 2},      {"\u2705x", 3},
      {"\U0001F44D\U0001F3FD", 2},                   // toned thumbs up: one picture
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},  // a family, joined
      {"\U0001F3FD", 2},  // a modifier alone shows as a swatch
      {"\u0600x", 2},      // a prepended mark is visible
  };
  for (const auto& c : cases) EXPECT_EQ(base::DisplayWidth(c.text), c.columns) << c.text;

  std::string t = base::RenderTable({"project", "n"}, {{"東京", "1"}, {"Cafe\u0301", "22"}, {"plain", "3"}});
  EXPECT_EQ(t,
            "+---------+----+\n"
            "| PROJECT | N  |\n"
            "+---------+----+\n"
            "| 東京    |  1 |\n"
            "| Cafe\u0301    | 22 |\n"
            "| plain   |  3 |\n"
            "+---------+----+\n");
}

TEST(Table, EmojiCellsLineUpWithTheirNeighbours) {
  std::string t = base::RenderTable({"status", "host"}, {{"\U0001F680 up", "a"}, {"ok", "b"}});
  EXPECT_EQ(t,
            "+--------+------+\n"
            "| STATUS | HOST |\n"
            "+--------+------+\n"
            "| \U0001F680 up  | a    |\n"
            "| ok     | b    |\n"
            "+--------+------+\n");
}

// A long table is handed on in pieces from rows kept as one block: the
// pieces make the same text as the table made whole, ragged rows included.
TEST(Table, RowsKeptAsOneBlockMakeTheSameTableInPieces) {
  std::vector<std::vector<std::string>> rows;
  base::TableRows kept;
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::string> r = {"node-" + std::to_string(i), std::to_string(i * 7), i % 500 == 0 ? "a b c d e f g h i j k l m n o p" : "x"};
    if (i % 1000 == 1) r.pop_back();
    if (i % 1000 == 2) r.push_back("\x1b[31mred");
    rows.push_back(r);
    for (const auto& c : r) kept.Put(c);
    kept.EndRow();
  }
  std::string whole = base::RenderTable({"name", "n", "text"}, rows);
  std::string pieces;
  size_t count = 0;
  base::RenderTable({"name", "n", "text"}, kept, [&](std::string_view p) {
    pieces += p;
    ++count;
  });
  EXPECT_EQ(pieces, whole);
  EXPECT_GT(count, 1u);
  EXPECT_NE(whole.find("| node-2999 | 20993 | x"), std::string::npos);
  EXPECT_EQ(kept.Cell(2, 3), "\x1b[31mred");
  kept.Clear();
  EXPECT_EQ(kept.size(), 0u);
}
