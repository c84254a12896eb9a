// The XML document with a cursor: forward-only finds, enter/leave pairs,
// edits at the cursor, printing into a caller's buffer and the limits on
// what it parses.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ability/XmlDoc.h"

namespace {

// Tag names and texts differ in every sibling, so a name or a text alone tells which element the
// cursor is on.
const char *const kXyz = "<R><X>1</X><Y>2</Y><Z>3</Z></R>";

// One cursor runs through all the steps, so their order matters: each call starts from where the
// last successful move left it. The finds for Y and X fail because the cursor is already on Z, not
// because the elements are gone.
TEST(XmlDoc, FindSearchesForwardOnly) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseChecked(kXyz));
    ASSERT_TRUE(doc.FindElement("R")) << "a fresh document starts at the root";
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetTagName(), "X");
    ASSERT_TRUE(doc.FindElement("Z"));
    EXPECT_FALSE(doc.FindElement("Y")) << "an earlier sibling is never found";
    EXPECT_EQ(doc.GetTagName(), "Z") << "a failed find leaves the cursor";
    EXPECT_FALSE(doc.FindElement("X"));
    EXPECT_FALSE(doc.FindElement("z")) << "names are case-sensitive";
    EXPECT_TRUE(doc.FindElement("Z")) << "the current element itself is examined";
    // PrevNode does go backwards, unlike a find: from Z to Y, whose text is 2. The first
    // NextElement returns to Z, and the second fails there without moving the cursor off the last
    // sibling.
    EXPECT_TRUE(doc.PrevNode());
    EXPECT_EQ(doc.GetText(), "2");
    EXPECT_TRUE(doc.NextElement());
    EXPECT_FALSE(doc.NextElement());
    EXPECT_EQ(doc.GetTagName(), "Z");
}

// LeaveElement on the root returns false and still changes state, since the cursor is gone
// afterwards. Reads then give an empty string, and moves and edits return false.
TEST(XmlDoc, LeavingTheRootClearsTheCursor) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseChecked(kXyz));
    ASSERT_TRUE(doc.ResetToRoot());
    EXPECT_FALSE(doc.LeaveElement());
    EXPECT_FALSE(doc.HasCursor());
    EXPECT_EQ(doc.GetTagName(), "");
    EXPECT_FALSE(doc.EnterElement());
    EXPECT_FALSE(doc.NextElement());
    EXPECT_FALSE(doc.SetAttribute("a", "b"));
    // The buffer starts with a known text because a successful WriteToBuffer clears the whole
    // buffer. Finding "keep" afterwards shows that a missing cursor is noticed before any byte is
    // touched.
    char buffer[8] = "keep";
    uint32_t length = 0;
    EXPECT_EQ(doc.WriteToBuffer(buffer, sizeof buffer, &length), 1006);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_TRUE(doc.FindElement("R")) << "the next find starts at the root again";
}

// A failed EnterElement still goes down one level, into an empty one, so a caller can follow every
// enter with a leave without looking at the result. The test walks through one failed and two
// successful pairs.
TEST(XmlDoc, EnterAndLeaveAlwaysPair) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseChecked("<R><A/><B><C/></B></R>"));
    ASSERT_TRUE(doc.FindElement("R"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindElement("A"));
    // An element without children: the enter fails, nothing is found inside,
    // and the leave that closes the pair comes back to A, not above it.
    EXPECT_FALSE(doc.EnterElement());
    EXPECT_FALSE(doc.FindElement("B"));
    // R is the parent of A. A search from the empty level below A reaches neither A's siblings nor
    // the elements above it.
    EXPECT_FALSE(doc.FindElement("R"));
    EXPECT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetTagName(), "A");
    EXPECT_TRUE(doc.FindElement("B"));
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetTagName(), "C");
    EXPECT_TRUE(doc.LeaveElement());
    // This leave closes the very first enter: the one before it went from C back to B, and this
    // one goes from B's level to R.
    EXPECT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetTagName(), "R");
}

TEST(XmlDoc, ReadsTextsAndAttributes) {
    CXmlDoc doc;
    // Attribute b is written before a, so reading 2 as the first value shows that document order
    // counts, not the order of the names.
    ASSERT_TRUE(doc.ParseChecked("<R b=\"2\" a=\"1\"><E>text</E><F><G/></F><H/></R>"));
    ASSERT_TRUE(doc.ResetToRoot());
    EXPECT_EQ(doc.GetFirstAttributeValue(), "2") << "the first attribute whatever its name";
    EXPECT_EQ(doc.GetAttribute("a"), "1");
    EXPECT_EQ(doc.GetAttribute("c"), "");
    EXPECT_EQ(doc.GetText(), "");
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetText(), "text");
    EXPECT_EQ(doc.GetFirstAttributeValue(), "");
    ASSERT_TRUE(doc.NextElement());
    EXPECT_EQ(doc.GetText(), "") << "a first child that is an element is no text";
}

// SetChildText searches from the cursor along the siblings, so the test first enters the root and
// then sets A, B and D in document order. Asking for A again once the cursor is on D fails.
TEST(XmlDoc, SetChildTextReplacesOnlyTexts) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseChecked("<R><A>1</A><B><C>2</C></B><D/></R>"));
    ASSERT_TRUE(doc.ResetToRoot());
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_TRUE(doc.SetChildText("A", "10"));
    EXPECT_EQ(doc.GetTagName(), "A") << "the cursor stays on the element set";
    EXPECT_EQ(doc.GetText(), "10");
    // B's first child is the element C, so there is no text to replace. The call still returns
    // true but changes nothing, as the printed B below shows: it holds C with 2 and no x.
    EXPECT_TRUE(doc.SetChildText("B", "x"));
    EXPECT_TRUE(doc.SetChildText("D", "4")) << "an empty element gains the text";
    EXPECT_FALSE(doc.SetChildText("A", "0")) << "searched forward from D";
    ASSERT_TRUE(doc.ResetToRoot());
    EXPECT_EQ(doc.ToText(), "<R>\n    <A>10</A>\n    <B>\n        <C>2</C>\n    </B>\n    <D>4</D>\n</R>\n");
}

TEST(XmlDoc, BuildsAndCopies) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.AddRoot("Root"));
    ASSERT_TRUE(doc.AddChild("A"));
    ASSERT_TRUE(doc.SetAttribute("k", "v"));
    // AddChild has moved the cursor to A, so B is added inside A and not beside it.
    // AddChildWithText moves the cursor as well, here to B, which is why the root has to be set
    // again before printing.
    ASSERT_TRUE(doc.AddChildWithText("B", "b"));
    EXPECT_EQ(doc.GetTagName(), "B");
    ASSERT_TRUE(doc.ResetToRoot());
    EXPECT_EQ(doc.ToText(), "<Root>\n    <A k=\"v\">\n        <B>b</B>\n    </A>\n</Root>\n");

    // The copy loses its A while the original is printed once more afterwards. A node shared by
    // the two documents would show up in that second print.
    CXmlDoc copy(doc);
    EXPECT_EQ(copy.GetTagName(), "Root") << "a copy's cursor is on its root";
    ASSERT_TRUE(copy.EnterElement());
    ASSERT_TRUE(copy.RemoveCurrent());
    EXPECT_EQ(copy.GetTagName(), "Root") << "removal puts the cursor on the parent";
    EXPECT_EQ(copy.ToText(), "<Root />\n");
    EXPECT_EQ(doc.ToText(), "<Root>\n    <A k=\"v\">\n        <B>b</B>\n    </A>\n</Root>\n") << "copies are independent";

    // AddChildCopy takes the element at the source's cursor and adds it below the target's cursor.
    // The source therefore steps down to A first, while the target still stands on its Root after
    // the removal.
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(copy.AddChildCopy(doc));
    EXPECT_EQ(copy.GetTagName(), "A");
    EXPECT_EQ(copy.GetAttribute("k"), "v");
    ASSERT_TRUE(copy.EnterElement());
    EXPECT_EQ(copy.GetText(), "b") << "the copy is deep";

    CXmlDoc empty;
    EXPECT_FALSE(empty.AddChild("X")) << "no cursor";
    EXPECT_FALSE(empty.AddChildCopy(doc));
    EXPECT_FALSE(empty.RemoveCurrent());
}

// Removals of child elements of the root <R><A>1</A><B>2</B><A>3</A><C/></R>.
TEST(XmlDoc, RemovalsByNameTextAndPosition) {
    struct Case {
        const char *what;
        // Lambdas without captures convert to plain function pointers, so one table can hold calls
        // of different methods with different arguments.
        bool (*remove)(CXmlDoc &);
        bool result;
        // Each child is written as its name followed by its text, without separators: A1B2A3C is
        // four children, the last one without text.
        const char *left;  // the root's children after the removal
    };
    // Of several children with the same name the first match goes, and a text narrows the choice:
    // A with 3 removes the later A. Positions count from 1. A position past the end returns true
    // although all four children stay, so the result alone does not prove a removal.
    const Case cases[] = {
        {"first A", [](CXmlDoc &d) { return d.RemoveChildNamed("A"); }, true, "B2A3C"},
        {"no D", [](CXmlDoc &d) { return d.RemoveChildNamed("D"); }, false, "A1B2A3C"},
        {"A with text 3", [](CXmlDoc &d) { return d.RemoveChildNamedWithText("A", "3"); }, true, "A1B2C"},
        {"A with text 4", [](CXmlDoc &d) { return d.RemoveChildNamedWithText("A", "4"); }, false, "A1B2A3C"},
        {"second child", [](CXmlDoc &d) { return d.RemoveNthChild(2); }, true, "A1A3C"},
        {"child 0 counts as 1", [](CXmlDoc &d) { return d.RemoveNthChild(0); }, true, "B2A3C"},
        {"child 5 of four", [](CXmlDoc &d) { return d.RemoveNthChild(5); }, true, "A1B2A3C"},
    };
    for (const Case &c : cases) {
        CXmlDoc doc;
        ASSERT_TRUE(doc.ParseChecked("<R><A>1</A><B>2</B><A>3</A><C/></R>"));
        ASSERT_TRUE(doc.ResetToRoot());
        // These removals work on the children of the element at the cursor, so the cursor stays on
        // the root here instead of entering it.
        EXPECT_EQ(c.remove(doc), c.result) << c.what;
        std::string left;
        // The cursor is set afresh because a removal may have moved it, and the listing has to
        // begin at the first child.
        ASSERT_TRUE(doc.ResetToRoot());
        if (doc.EnterElement()) {
            do left += doc.GetTagName() + doc.GetText();
            while (doc.NextElement());
        }
        EXPECT_EQ(left, c.left) << c.what;
    }
}

// Removing the current element among siblings: where the cursor ends.
TEST(XmlDoc, RemovingTheCurrentElementKeepsItsPlace) {
    struct Case {
        const char *xml;
        const char *remove;
        bool toFirst;       // RemoveCurrentToFirstSibling, else RemoveCurrentKeepPlace
        // GetTagName returns an empty string when the level has no element left, so the same
        // comparison covers that case.
        const char *cursor; // "" for the empty level
        const char *text;   // the root after the removal
    };
    // With KeepPlace the cursor goes to the next sibling, or to the previous one if the last was
    // removed: without B it is on C, without C on B. ToFirstSibling goes back to A. Removing an
    // only child leaves the cursor on an empty level.
    const Case cases[] = {
        {"<R><A/><B/><C/></R>", "B", false, "C", "<R>\n    <A />\n    <C />\n</R>\n"},
        {"<R><A/><B/><C/></R>", "C", false, "B", "<R>\n    <A />\n    <B />\n</R>\n"},
        {"<R><A/><B/><C/></R>", "A", false, "B", "<R>\n    <B />\n    <C />\n</R>\n"},
        {"<R><A/><B/><C/></R>", "C", true, "A", "<R>\n    <A />\n    <B />\n</R>\n"},
        {"<R><A/></R>", "A", false, "", "<R />\n"},
        {"<R><A/></R>", "A", true, "", "<R />\n"},
    };
    for (const Case &c : cases) {
        CXmlDoc doc;
        ASSERT_TRUE(doc.ParseChecked(c.xml));
        ASSERT_TRUE(doc.ResetToRoot());
        ASSERT_TRUE(doc.EnterElement());
        ASSERT_TRUE(doc.FindElement(c.remove));
        EXPECT_TRUE(c.toFirst ? doc.RemoveCurrentToFirstSibling() : doc.RemoveCurrentKeepPlace());
        EXPECT_EQ(doc.GetTagName(), c.cursor) << c.xml << " without " << c.remove;
        EXPECT_FALSE(doc.FindElement("R")) << "look-ups stay at the level";
        // The leave works from an emptied level too, just as it does after a failed enter, and it
        // comes out on the parent.
        EXPECT_TRUE(doc.LeaveElement());
        EXPECT_EQ(doc.GetTagName(), "R") << "the level is left to the parent";
        EXPECT_EQ(doc.ToText(), c.text);
    }
}

// Starting on the middle element gives one sibling on each side. The second call in each direction
// finds none, returns false and leaves the cursor on B.
TEST(XmlDoc, SiblingRemovalsKeepTheCursor) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseChecked("<R><A/><B/><C/></R>"));
    ASSERT_TRUE(doc.ResetToRoot());
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindElement("B"));
    EXPECT_TRUE(doc.RemovePrevSibling());
    EXPECT_EQ(doc.GetTagName(), "B");
    EXPECT_FALSE(doc.RemovePrevSibling());
    EXPECT_TRUE(doc.RemoveNextElement());
    EXPECT_FALSE(doc.RemoveNextElement());
    EXPECT_EQ(doc.GetTagName(), "B");
    ASSERT_TRUE(doc.ResetToRoot());
    EXPECT_EQ(doc.ToText(), "<R>\n    <B />\n</R>\n");
}

TEST(XmlDoc, WriteToBufferNeedsRoomForTheZero) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.ParseChecked("<?xml version=\"1.0\"?><R a=\"1\"><A>x</A></R>"));
    ASSERT_TRUE(doc.ResetToRoot());
    const std::string want = "<R a=\"1\">\n    <A>x</A>\n</R>\n";  // no declaration
    // The buffer has room for the text but not for its terminating zero, so it is one byte short.
    // The Q bytes and the length 99 are marks that must survive the refused call.
    std::vector<char> buffer(want.size(), 'Q');
    uint32_t length = 99;
    EXPECT_EQ(doc.WriteToBuffer(buffer.data(), (uint32_t)buffer.size(), &length), 1001);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(want.size(), 'Q')) << "untouched";
    EXPECT_EQ(length, 99u);
    buffer.assign(want.size() + 10, 'Q');
    ASSERT_EQ(doc.WriteToBuffer(buffer.data(), (uint32_t)buffer.size(), &length), 0);
    EXPECT_EQ(length, want.size());
    EXPECT_EQ(std::string(buffer.data()), want);
    EXPECT_EQ(std::string(buffer.begin() + want.size(), buffer.end()), std::string(10, '\0'))
        << "the whole buffer is cleared";

    std::vector<char> whole(200, 'Q');
    ASSERT_TRUE(doc.WriteDocument(whole.data(), (uint32_t)whole.size(), &length));
    EXPECT_EQ(std::string(whole.data()), "<?xml version=\"1.0\" ?>\n" + want);
    // The length given back does not count the terminating zero, so a buffer of just that size is
    // refused here as well.
    EXPECT_FALSE(doc.WriteDocument(whole.data(), length, &length));
}

TEST(XmlDoc, ParseRefusesOversizedAndDeepTexts) {
    CXmlDoc doc;
    // Exactly the 1 MB the buffers hold parses; one byte more is refused.
    std::string text = "<a>" + std::string(kXmlDocMaxText - 7, 'x') + "</a>";
    // The tags <a> and </a> take 3 + 4 = 7 characters, which is why the filling is 7 shorter than
    // the limit.
    ASSERT_EQ(text.size(), kXmlDocMaxText);
    EXPECT_TRUE(doc.ParseChecked(text.c_str()));
    EXPECT_TRUE(doc.ResetToRoot());
    text.insert(3, "y");
    EXPECT_FALSE(doc.ParseChecked(text.c_str()));
    EXPECT_FALSE(doc.ResetToRoot()) << "a refused text leaves an empty document";

    std::string deep;
    for (int i = 0; i < 150; ++i) deep += "<a>";
    for (int i = 0; i < 150; ++i) deep += "</a>";
    EXPECT_TRUE(doc.ParseChecked(deep.c_str()));
    struct Case {
        const char *what;
        std::string open;
    };
    // Every opening adds one level of depth. The quoted /> and > are no ends of a tag, and the
    // element inside the comment and the declaration open nothing, so a depth count has to skip
    // them all.
    const Case cases[] = {
        {"plain elements", "<a>"},
        {"attributes with markup inside quotes", "<a v=\"/>\" w='>'>"},
        {"after a comment and a declaration", "<!-- <b/> --><?pi x?><a>"},
    };
    for (const Case &c : cases) {
        std::string nested;
        // The text stays near 300000 characters, well under the size limit, while <a> alone makes
        // 100000 levels. The 150 levels above are accepted.
        for (int i = 0; i < 300000 / (int)c.open.size(); ++i) nested += c.open;
        EXPECT_FALSE(doc.ParseChecked(nested.c_str())) << c.what;
        EXPECT_FALSE(doc.ResetToRoot()) << c.what;
    }
    EXPECT_FALSE(doc.ParseChecked("<a><b></a>"));
    EXPECT_FALSE(doc.ParseChecked(nullptr));
    EXPECT_FALSE(doc.ParseChecked(""));
}

TEST(XmlDoc, SavesTheDocumentWithItsByteOrderMark) {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/xmldoc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/doc.xml";
    CXmlDoc doc;
    // A hex escape runs on as long as hex digits follow. The < after \xBF is none, so the three
    // mark bytes stay separate from the text.
    ASSERT_TRUE(doc.ParseChecked("\xEF\xBB\xBF<R>1</R>"));
    ASSERT_TRUE(doc.SaveToFile(path.c_str()));
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The bytes are unsigned so that they compare equal to 0xEF and the others; a signed char
    // would hold negative values.
    unsigned char head[3] = {0, 0, 0};
    EXPECT_EQ(fread(head, 1, 3, f), 3u);
    fclose(f);
    EXPECT_EQ(head[0], 0xEF);
    EXPECT_EQ(head[1], 0xBB);
    EXPECT_EQ(head[2], 0xBF);
    EXPECT_FALSE(doc.SaveToFile((std::string(tmpl) + "/no/such/dir.xml").c_str()));
    // rmdir removes only an empty directory, so the file has to go first.
    remove(path.c_str());
    rmdir(tmpl);
}

}  // namespace
