/*
 * Builds trees of panes from text resources. Lexer cuts the text into lines of tokens, and Parser
 * turns them into nested ObjectData, packing each object's records into a run of bytes. Build then
 * looks up the class id in the registry, lets the creator read those bytes as a stream, and puts
 * the children inside their view; FinishAll completes the tree afterwards. Classes must therefore
 * be registered before ReadObjects is called. The same Lexer reads the lists of pane ids that
 * connect a listener to its broadcasters, and errors in a text are thrown with resource id and
 * line.
 */
#include "platform/framework/UReanimator.h"

#include <QtGlobal>
#include <cctype>
#include <map>
#include <string>

#include "platform/framework/LBroadcaster.h"
#include "platform/framework/LStandardControls.h"
#include "platform/framework/LView.h"
#include "platform/framework/LWindow.h"
#include "platform/framework/UResources.h"

namespace {

// Made on first use, so a class can be registered at any time, even while other static objects are
// being set up.
std::map<ClassIDT, URegistrar::Creator>& Registry() {
    static std::map<ClassIDT, URegistrar::Creator> registry;
    return registry;
}

// A four-character code is a Number too, with its value in number. The line is carried along only
// for error messages.
struct Token {
    enum Kind { Word, Number, String, Equals, Open, Close, End } kind = End;
    std::string text;  // word or string bytes
    int64_t number = 0;
    int line = 0;
};

[[noreturn]] void Fail(ResIDT id, int line, const std::string& why) {
    throw LException(err_NilPointer, "resource " + std::to_string(id) + ", line " + std::to_string(line) + ": " + why);
}

// Splits a resource text into tokens; a line break ends a record.
class Lexer {
public:
    // Keeps a reference to the text, which must outlive the Lexer. The tokens copy what they need
    // and may live longer.
    Lexer(const QByteArray& text, ResIDT id) : mText(text), mId(id) {}

    // Each returned line holds at least one token, which Parse relies on when it takes
    // line.front(). A new list is opened only when the last one has tokens, so blank and comment
    // lines leave none behind, and an empty one at the end is dropped. A text without records
    // gives no lines.
    std::vector<std::vector<Token>> Lines() {
        std::vector<std::vector<Token>> lines(1);
        while (mPos < mText.size()) {
            char c = mText[mPos];
            if (c == '\n') {
                ++mLine;
                ++mPos;
                if (!lines.back().empty()) lines.emplace_back();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++mPos;
            } else if (c == '#') {
                while (mPos < mText.size() && mText[mPos] != '\n') ++mPos;
            } else {
                lines.back().push_back(Next());
            }
        }
        if (lines.back().empty()) lines.pop_back();
        return lines;
    }

private:
    // Called at the first character of a token; leaves mPos just behind its last one.
    Token Next() {
        Token t;
        t.line = mLine;
        char c = mText[mPos];
        if (c == '=') {
            t.kind = Token::Equals;
            ++mPos;
        } else if (c == '{') {
            t.kind = Token::Open;
            ++mPos;
        } else if (c == '}') {
            t.kind = Token::Close;
            ++mPos;
        } else if (c == '"') {
            t.kind = Token::String;
            t.text = QuotedString();
        } else if (c == '\'') {
            t.kind = Token::Number;
            // The closing quote stands five places after the opening one, so its position is
            // checked against the length before any of the characters are read.
            if (mPos + 5 >= mText.size()) Fail(mId, mLine, "unfinished code");
            if (mText[mPos + 5] != '\'') Fail(mId, mLine, "a four-character code needs four characters");
            uint32_t v = 0;
            // The first character ends up in the highest byte: 'pane' becomes 0x70616E65. Escapes
            // are not interpreted here.
            for (int i = 1; i <= 4; ++i) v = (v << 8) | uint8_t(mText[mPos + i]);
            t.number = v;
            // Four characters and two quotes.
            mPos += 6;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            t.kind = Token::Number;
            // Takes the sign and then all letters and digits, so that 0x1F is one token and 12abc
            // is refused as a whole instead of falling apart into a number and a word.
            qsizetype start = mPos++;
            while (mPos < mText.size() && (std::isalnum(uint8_t(mText[mPos])))) ++mPos;
            bool ok = false;
            // Base 0 follows the C prefixes: 0x1F is 31 and 010 is 8. A lone minus sign fails
            // here.
            t.number = mText.mid(start, mPos - start).toLongLong(&ok, 0);
            if (!ok) Fail(mId, mLine, "bad number");
        } else if (std::isalpha(uint8_t(c)) || c == '_') {
            t.kind = Token::Word;
            qsizetype start = mPos;
            while (mPos < mText.size() && (std::isalnum(uint8_t(mText[mPos])) || mText[mPos] == '_')) ++mPos;
            t.text = mText.mid(start, mPos - start).toStdString();
        } else {
            Fail(mId, mLine, std::string("unexpected character '") + c + "'");
        }
        return t;
    }

    std::string QuotedString() {
        std::string s;
        ++mPos;
        while (true) {
            // A string must end on its own line; a line break inside it is written as an escape.
            if (mPos >= mText.size() || mText[mPos] == '\n') Fail(mId, mLine, "unfinished string");
            char c = mText[mPos++];
            if (c == '"') break;
            if (c != '\\') {
                s += c;
                continue;
            }
            if (mPos >= mText.size()) Fail(mId, mLine, "unfinished escape");
            char e = mText[mPos++];
            switch (e) {
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'x': {
                // Two hexadecimal digits exactly: a sign or a space is none.
                bool ok = mPos + 2 <= mText.size() && std::isxdigit(uint8_t(mText[mPos])) &&
                          std::isxdigit(uint8_t(mText[mPos + 1]));
                // The digits were checked above because toInt alone would let a sign or space
                // through. For example, \x41 gives the single byte 'A'.
                int v = ok ? mText.mid(mPos, 2).toInt(&ok, 16) : 0;
                if (!ok) Fail(mId, mLine, "bad \\x escape");
                s += char(v);
                mPos += 2;
                break;
            }
            // Any other character stands for itself, which is how a quote or a backslash gets into
            // a string.
            default: s += e; break;
            }
        }
        return s;
    }

    const QByteArray& mText;
    ResIDT mId;
    qsizetype mPos = 0;
    int mLine = 1;
};

enum class FieldType { I8, U8, I16, U16, I32, U32, PStr };

// One key that a record accepts. The default is for numbers only; a missing PStr is written as an
// empty string.
struct Field {
    const char* key;
    FieldType type;
    int64_t defaultValue;
};

// Signed and unsigned types of one width give the same bytes, since only the low bits are kept: -1
// as i16 and 65535 as u16 are both FFFF. Strings are written by the callers, so PStr does nothing
// here.
void WriteNumber(LStream& out, FieldType type, int64_t v) {
    switch (type) {
    case FieldType::I8:
    case FieldType::U8: out.WriteU8(uint8_t(v)); break;
    case FieldType::I16:
    case FieldType::U16: out.WriteU16(uint16_t(v)); break;
    case FieldType::I32:
    case FieldType::U32: out.WriteU32(uint32_t(v)); break;
    case FieldType::PStr: break;
    }
}

// Leaves type untouched when the name is unknown, so callers must check the result before using
// it.
bool FieldTypeFromName(const std::string& name, FieldType& type) {
    static const std::map<std::string, FieldType> types = {
        {"i8", FieldType::I8},   {"u8", FieldType::U8},   {"i16", FieldType::I16},  {"u16", FieldType::U16},
        {"i32", FieldType::I32}, {"u32", FieldType::U32}, {"pstr", FieldType::PStr}};
    auto it = types.find(name);
    if (it == types.end()) return false;
    type = it->second;
    return true;
}

class Parser {
public:
    Parser(ResIDT id) : mId(id) {}

    UReanimator::ObjectData Parse(const QByteArray& text) {
        auto lines = Lexer(text, mId).Lines();
        std::vector<UReanimator::ObjectData> roots;
        // A stack of the lists that new objects go into: the roots at the bottom, the innermost
        // open children on top. The pointers stay valid because only the top list grows; a
        // parent's list, whose growth could move its objects, gets no new ones until the '}' has
        // popped the list below it.
        std::vector<std::vector<UReanimator::ObjectData>*> levels{&roots};
        for (auto& line : lines) {
            const Token& head = line.front();
            auto& level = *levels.back();
            if (head.kind == Token::Open) {
                // The brace stands alone on its line and opens the children of the object added
                // last to the current list.
                if (line.size() != 1 || level.empty()) Fail(mId, head.line, "'{' must follow an object");
                levels.push_back(&level.back().children);
                continue;
            }
            if (head.kind == Token::Close) {
                // With one level left only the roots are open, so there is nothing to close.
                if (line.size() != 1 || levels.size() == 1) Fail(mId, head.line, "unmatched '}'");
                levels.pop_back();
                continue;
            }
            if (head.kind != Token::Word) Fail(mId, head.line, "a line begins with a record name");
            if (head.text == "object") {
                // The class id is a bare word and not a quoted code, so it consists of letters,
                // digits and underscores and cannot begin with a digit.
                if (line.size() != 2 || line[1].kind != Token::Word || line[1].text.size() != 4)
                    Fail(mId, head.line, "object needs a four-character class id");
                UReanimator::ObjectData obj;
                const std::string& c = line[1].text;
                // Packed like FourCharCode, first character highest, so that it matches the ids in
                // the registry. The step through uint8_t keeps a negative char from spreading its
                // sign into the other bytes.
                obj.classID = (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                              (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
                obj.line = head.line;
                level.push_back(std::move(obj));
                continue;
            }
            if (level.empty()) Fail(mId, head.line, "a record outside an object");
            // The object's bytes move into a stream, the record is added behind the earlier ones,
            // and the bytes go back. After a '}' the last object of the list is the one whose
            // children were just closed, so records may follow its children.
            LStream out(std::move(level.back().bytes));
            out.SetMarker(out.GetLength());
            Record(line, out);
            level.back().bytes = out.Bytes();
        }
        if (levels.size() != 1) Fail(mId, 0, "missing '}'");
        // An empty text fails here as well as one with two roots.
        if (roots.size() != 1) Fail(mId, 0, "a resource holds exactly one root object");
        return std::move(roots.front());
    }

private:
    // Writes one record: a tag, then its values in a fixed order. The data record is the exception
    // and writes bare values. The order and widths in these lists are the byte layout that the
    // creators read, so a change here needs the same change in the reading class.
    void Record(const std::vector<Token>& line, LStream& out) {
        const std::string& name = line.front().text;
        int ln = line.front().line;
        if (name == "pane") {
            // Keys left out are written with their defaults, so a pane record has the same length
            // every time: 4 bytes of tag and 22 of values.
            Keyed(line, 1, out, FourCharCode("pane"),
                  {{"id", FieldType::I32, 0},
                   {"width", FieldType::I16, 0},
                   {"height", FieldType::I16, 0},
                   {"visible", FieldType::U8, 1},
                   {"enabled", FieldType::U8, 1},
                   {"left", FieldType::I32, 0},
                   {"top", FieldType::I32, 0},
                   {"refcon", FieldType::I32, 0}});
        } else if (name == "control") {
            Keyed(line, 1, out, FourCharCode("ctrl"),
                  {{"message", FieldType::I32, 0},
                   {"value", FieldType::I32, 0},
                   {"min", FieldType::I32, 0},
                   {"max", FieldType::I32, 0}});
        } else if (name == "text") {
            if (line.size() < 2 || line[1].kind != Token::String) Fail(mId, ln, "text needs a string");
            out.WriteU32(FourCharCode("text"));
            out.WritePString(line[1].text);
            // The tag is already written, so Keyed gets 0 for none, and it starts at token 2
            // behind the string.
            Keyed(line, 2, out, 0, {{"traits", FieldType::I16, 0}});
        } else if (name == "window") {
            Keyed(line, 1, out, FourCharCode("wind"), {{"title", FieldType::PStr, 0}, {"modal", FieldType::U8, 0}});
        } else if (name == "progress") {
            Keyed(line, 1, out, FourCharCode("prog"), {{"indeterminate", FieldType::U8, 0}});
        } else if (name == "menu") {
            out.WriteU32(FourCharCode("menu"));
            // The count comes before the strings so that the reader knows how many follow; a menu
            // without items writes 0.
            out.WriteU16(uint16_t(line.size() - 1));
            for (size_t i = 1; i < line.size(); ++i) {
                if (line[i].kind != Token::String) Fail(mId, ln, "menu items are strings");
                out.WritePString(line[i].text);
            }
        } else if (name == "data") {
            // Type and value come in pairs: data u8 1 i16 -1 writes 01 FF FF.
            for (size_t i = 1; i < line.size(); i += 2) {
                FieldType type;
                if (line[i].kind != Token::Word || !FieldTypeFromName(line[i].text, type))
                    Fail(mId, ln, "data needs a type (i8 u8 i16 u16 i32 u32 pstr)");
                if (i + 1 >= line.size()) Fail(mId, ln, "data type without a value");
                const Token& v = line[i + 1];
                if (type == FieldType::PStr) {
                    if (v.kind != Token::String) Fail(mId, ln, "pstr needs a string");
                    out.WritePString(v.text);
                } else {
                    if (v.kind != Token::Number) Fail(mId, ln, "a number is needed");
                    WriteNumber(out, type, v.number);
                }
            }
        } else {
            Fail(mId, ln, "unknown record '" + name + "'");
        }
    }

    // key=value pairs from line[first] on, written in the order of fields.
    void Keyed(const std::vector<Token>& line, size_t first, LStream& out, uint32_t tag, std::vector<Field> fields) {
        int ln = line.front().line;
        std::map<std::string, const Token*> given;
        // Each pair is three tokens, the key, the equals sign and the value, hence the step of 3.
        // Their kinds are checked here, the value's kind only below, where the field's type is
        // known.
        for (size_t i = first; i < line.size(); i += 3) {
            if (i + 2 >= line.size()) Fail(mId, ln, "expected key=value");
            if (line[i].kind != Token::Word || line[i + 1].kind != Token::Equals) Fail(mId, ln, "expected key=value");
            bool known = false;
            for (auto& f : fields) known = known || line[i].text == f.key;
            if (!known) Fail(mId, ln, "unknown key '" + line[i].text + "'");
            // Points into the line, which outlives this map. When a key is given twice the last
            // value counts.
            given[line[i].text] = &line[i + 2];
        }
        if (tag) out.WriteU32(tag);
        for (auto& f : fields) {
            auto it = given.find(f.key);
            if (f.type == FieldType::PStr) {
                if (it != given.end() && it->second->kind != Token::String)
                    Fail(mId, ln, std::string(f.key) + " is a string");
                out.WritePString(it == given.end() ? std::string() : it->second->text);
            } else {
                if (it != given.end() && it->second->kind != Token::Number)
                    Fail(mId, ln, std::string(f.key) + " is a number");
                WriteNumber(out, f.type, it == given.end() ? f.defaultValue : it->second->number);
            }
        }
    }

    ResIDT mId;
};

// Makes the pane of one object and, by recursion, everything inside it. A failure anywhere throws,
// and the unique_ptrs free what was built so far.
std::unique_ptr<LPane> Build(const UReanimator::ObjectData& obj) {
    auto it = Registry().find(obj.classID);
    if (it == Registry().end())
        throw LException(err_NilPointer, "no pane class " + LException::CodeText(int32_t(obj.classID)) +
                                             " for the object of line " + std::to_string(obj.line));
    LStream stream(obj.bytes);
    std::unique_ptr<LPane> pane(ThrowIfNil_(it->second(&stream)));
    if (!obj.children.empty()) {
        // Only a view can hold other panes; children under any other class are an error.
        auto* view = dynamic_cast<LView*>(pane.get());
        if (!view) Throw_(err_NilPointer);
        for (const auto& child : obj.children) {
            // Each child comes complete with its own children before it goes in, and siblings go
            // in the order of the text.
            std::unique_ptr<LPane> sub = Build(child);
            sub->PutInside(view);
            sub.release();  // the view owns it now
        }
    }
    return pane;
}

// Works from the inside out, so a pane's FinishCreate can count on its subpanes being finished.
void FinishAll(LPane& pane) {
    if (auto* view = dynamic_cast<LView*>(&pane)) {
        // The list is copied because a FinishCreate may add panes to this view while the loop
        // runs. Panes added that way are not visited, and one still waiting in the copy must not
        // be deleted by a sibling.
        std::vector<LPane*> subs;
        for (auto& p : view->GetSubPanes()) subs.push_back(p.get());
        for (LPane* p : subs) FinishAll(*p);
    }
    pane.FinishCreate();
}

}  // namespace

namespace URegistrar {

// Registering an id again replaces the earlier creator.
void RegisterClass(ClassIDT classID, Creator creator) { Registry()[classID] = std::move(creator); }

}  // namespace URegistrar

namespace UControlRegistry {

// Has to run before a resource that uses these ids is read, or Build throws for the unknown class.
// Some ids, such as 'pane' and 'wind', are also record tags; the two do not mix, as tags exist
// only within an object's bytes.
void RegisterClasses() {
    URegistrar::RegisterClass_<LPane>(FourCharCode("pane"));
    URegistrar::RegisterClass_<LView>(FourCharCode("view"));
    URegistrar::RegisterClass_<LWindow>(FourCharCode("wind"));
    URegistrar::RegisterClass_<LDialogBox>(FourCharCode("dlog"));
    URegistrar::RegisterClass_<LPushButton>(FourCharCode("push"));
    URegistrar::RegisterClass_<LPopupButton>(FourCharCode("popb"));
    URegistrar::RegisterClass_<LStaticText>(FourCharCode("stxt"));
    URegistrar::RegisterClass_<LProgressBar>(FourCharCode("pbar"));
    URegistrar::RegisterClass_<LIconPane>(FourCharCode("icnp"));
}

}  // namespace UControlRegistry

namespace UReanimator {

ObjectData ParseObjects(const QByteArray& text, ResIDT id) { return Parser(id).Parse(text); }

std::unique_ptr<LPane> ReadObjects(ResIDT id, const std::function<void(LPane&)>& prepareRoot) {
    auto text = UResources::Get("PPob", id);
    if (!text) throw LException(err_NilPointer, "no window resource PPob " + std::to_string(id));
    std::unique_ptr<LPane> root = Build(ParseObjects(*text, id));
    // Runs when the whole tree stands but before any FinishCreate, so whatever it sets on the root
    // is in place when the panes finish.
    if (prepareRoot) prepareRoot(*root);
    FinishAll(*root);
    return root;
}

void LinkListenerToBroadcasters(LListener* listener, LView* container, ResIDT ridlID) {
    auto text = UResources::Get("RidL", ridlID);
    if (!text || !container) Throw_(err_NilPointer);
    // Line breaks have no meaning in a listener list; the ids may be spread over the lines in any
    // way.
    for (auto& line : Lexer(*text, ridlID).Lines()) {
        for (auto& t : line) {
            if (t.kind != Token::Number) Fail(ridlID, t.line, "a listener list holds pane ids");
            // An id that finds no pane, or a pane that is not a broadcaster, is passed over
            // without an error, as the cast gives null in both cases.
            if (auto* b = dynamic_cast<LBroadcaster*>(container->FindPaneByID(PaneIDT(t.number))))
                b->AddListener(listener);
        }
    }
}

}  // namespace UReanimator
