/*
 * Turns the tokens of one declaration value into typed declarations, using a grammar chosen by
 * property name: colours from hex, names, rgb() and hsl(); lengths in px or pt; opacity; shadows;
 * fonts; and urls. The shorthands "font" and "border" expand into longhand declarations, so one
 * call can return several. Values are first split into components at white space, with a function
 * kept whole, and each grammar matches on those components. Image urls resolve to file paths kept
 * inside the stylesheet's folder or the documents folder. The documents folder is asked of the
 * object run time through a class operation registered here.
 */
#include "platform/style/StyleValue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "platform/foundation/Home.h"
#include "platform/foundation/SafePath.h"
#include "platform/objrt/ClassDefinition.h"
#include "platform/objrt/MessageSend.h"
#include "platform/objrt/Runtime.h"

namespace platform::style {

using Type = StyleToken::Type;
using uikit::UIColor;

namespace {

// The run time's class: the documents folder is a class operation there, so
// that the runtime can point "documents://" at the application's folder.
const objrt::ClassDefinition valueParserClass = objrt::ClassDefinition::of<StyleValueParser>(
    StyleValueParser::kClassName, "", [](objrt::Class& cls) {
        cls.metaClass()->addMethod(StyleValueParser::kDocumentsDirectory,
                                   objrt::implementation<objrt::Class, std::string>([](objrt::Class&) {
                                       return foundation::Home::documents().string();
                                   }),
                                   "@@:");
    });

// One grammar per property. Length and PositiveLength differ only in whether 0 is accepted.
enum class Grammar { Color, Url, Opacity, Length, PositiveLength, Shadow, FontFamily, FontWeight, Font, Border };

// The transparent comparator lets find() take other string types without building a std::string. A
// property absent from this table makes parse() return nothing, without an error.
const std::map<std::string, Grammar, std::less<>>& grammars() {
    static const std::map<std::string, Grammar, std::less<>> table = {
        {"background-color", Grammar::Color},
        {"background-image", Grammar::Url},
        {"border", Grammar::Border},
        {"border-color", Grammar::Color},
        {"border-radius", Grammar::Length},
        {"border-width", Grammar::Length},
        {"box-shadow", Grammar::Shadow},
        {"color", Grammar::Color},
        {"font", Grammar::Font},
        {"font-family", Grammar::FontFamily},
        {"font-size", Grammar::PositiveLength},
        {"font-weight", Grammar::FontWeight},
        {"opacity", Grammar::Opacity},
        {"selected-image-tint-color", Grammar::Color},
        {"text-shadow", Grammar::Shadow},
        {"tint-color", Grammar::Color},
    };
    return table;
}

std::string lowerASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Keys are matched after lowercasing, so "Red" and "RED" find "red". "transparent" is the clear
// colour; every other entry is fully opaque.
const std::map<std::string, UIColor, std::less<>>& namedColors() {
    auto rgb = [](int r, int g, int b) { return UIColor::colorWithRGBA(r / 255.0, g / 255.0, b / 255.0, 1); };
    static const std::map<std::string, UIColor, std::less<>> table = {
        {"aqua", rgb(0, 255, 255)},      {"black", rgb(0, 0, 0)},         {"blue", rgb(0, 0, 255)},
        {"brown", rgb(165, 42, 42)},     {"cyan", rgb(0, 255, 255)},      {"darkgray", rgb(169, 169, 169)},
        {"darkgrey", rgb(169, 169, 169)}, {"fuchsia", rgb(255, 0, 255)},  {"gold", rgb(255, 215, 0)},
        {"gray", rgb(128, 128, 128)},    {"green", rgb(0, 128, 0)},       {"grey", rgb(128, 128, 128)},
        {"lightgray", rgb(211, 211, 211)}, {"lightgrey", rgb(211, 211, 211)}, {"lime", rgb(0, 255, 0)},
        {"magenta", rgb(255, 0, 255)},   {"maroon", rgb(128, 0, 0)},      {"navy", rgb(0, 0, 128)},
        {"olive", rgb(128, 128, 0)},     {"orange", rgb(255, 165, 0)},    {"pink", rgb(255, 192, 203)},
        {"purple", rgb(128, 0, 128)},    {"red", rgb(255, 0, 0)},         {"silver", rgb(192, 192, 192)},
        {"teal", rgb(0, 128, 128)},      {"transparent", UIColor::clearColor()}, {"white", rgb(255, 255, 255)},
        {"yellow", rgb(255, 255, 0)},
    };
    return table;
}

// The value split at white space into components; a function stays one
// component with everything up to its ")".
using Component = std::vector<StyleToken>;

// For example, the tokens of "1px  rgb(0, 0, 0) 2px" become three components: [1px], [rgb( 0 , 0 ,
// 0 )] and [2px].
std::vector<Component> components(const std::vector<StyleToken>& tokens) {
    std::vector<Component> out;
    int depth = 0;
    for (const StyleToken& token : tokens) {
        if (depth == 0 && token.is(Type::Whitespace)) continue;
        if (depth == 0) out.emplace_back();
        out.back().push_back(token);
        // Function and a plain "(" both open a group, so white space inside rgb(...) stays in its
        // component. A function that is never closed takes the rest of the value.
        if (token.is(Type::Function) || token.is(Type::LeftParen)) ++depth;
        if (token.is(Type::RightParen) && depth > 0) --depth;
    }
    return out;
}

bool isHexText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// One channel step of the HSL-to-RGB conversion. t arrives at most one third outside [0, 1] and is
// wrapped once.
double hueToRgb(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

std::optional<UIColor> colorFunction(const Component& c) {
    std::string name = lowerASCII(c.front().value);
    bool isRgb = name == "rgb" || name == "rgba";
    bool isHsl = name == "hsl" || name == "hsla";
    // The component must end with ")", so an unclosed rgb( fails here.
    if (!(isRgb || isHsl) || !c.back().is(Type::RightParen)) return std::nullopt;
    std::vector<StyleToken> args;
    bool commas = false, slash = false;
    // Walks only the arguments, skipping the function token and the closing parenthesis.
    for (size_t i = 1; i + 1 < c.size(); ++i) {
        const StyleToken& t = c[i];
        if (t.is(Type::Whitespace)) continue;
        if (t.is(Type::Comma)) {
            commas = true;
            continue;
        }
        if (t.isDelim('/')) {
            // A slash is accepted once, and only after three arguments, as in rgb(0 0 0 / 50%).
            if (slash || args.size() != 3) return std::nullopt;
            slash = true;
            continue;
        }
        // Dimensions get through here only for the hue of hsl(); an rgb channel given as a
        // dimension fails below.
        if (!t.is(Type::Number) && !t.is(Type::Percentage) && !t.is(Type::Dimension)) return std::nullopt;
        args.push_back(t);
    }
    // Commas and a slash together are rejected, so rgb(0, 0, 0 / 1) fails.
    if ((args.size() != 3 && args.size() != 4) || (commas && slash)) return std::nullopt;
    double alpha = 1;
    if (args.size() == 4) {
        const StyleToken& a = args[3];
        // Alpha is a number or a percentage clamped to [0, 1], so 50% gives 0.5 and 2 gives 1.
        if (a.is(Type::Number)) alpha = clamp01(a.number);
        else if (a.is(Type::Percentage)) alpha = clamp01(a.number / 100);
        else return std::nullopt;
    }
    if (isRgb) {
        double rgb[3];
        for (int i = 0; i < 3; ++i) {
            // Numbers are read on the 0–255 scale and percentages on 0–100, both clamped. For
            // example, rgb(255, 50%, 300) gives 1, 0.5 and 1.
            if (args[i].is(Type::Number)) rgb[i] = clamp01(args[i].number / 255);
            else if (args[i].is(Type::Percentage)) rgb[i] = clamp01(args[i].number / 100);
            else return std::nullopt;
        }
        return UIColor::colorWithRGBA(rgb[0], rgb[1], rgb[2], alpha);
    }
    double hue;
    if (args[0].is(Type::Number)) hue = args[0].number;
    else if (args[0].is(Type::Dimension) && lowerASCII(args[0].value) == "deg") hue = args[0].number;
    else return std::nullopt;
    if (!args[1].is(Type::Percentage) || !args[2].is(Type::Percentage)) return std::nullopt;
    // Normalises any hue into [0, 1); for example, -30 becomes 330/360.
    double h = std::fmod(std::fmod(hue, 360) + 360, 360) / 360;
    double s = clamp01(args[1].number / 100), l = clamp01(args[2].number / 100);
    // With zero saturation every channel equals the lightness, giving a grey.
    if (s == 0) return UIColor::colorWithRGBA(l, l, l, alpha);
    // Worked example: hsl(120, 100%, 50%) gives h = 1/3, q = 1 and p = 0, so red, green and blue
    // come out as 0, 1 and 0.
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    double p = 2 * l - q;
    return UIColor::colorWithRGBA(hueToRgb(p, q, h + 1.0 / 3), hueToRgb(p, q, h), hueToRgb(p, q, h - 1.0 / 3), alpha);
}

std::optional<UIColor> colorOf(const Component& c) {
    if (c.empty()) return std::nullopt;
    const StyleToken& t = c.front();
    if (c.size() == 1 && t.is(Type::Hash)) {
        size_t n = t.value.size();
        // Only hex strings of 3, 4, 6 or 8 digits are passed on; "#12345" and "#xyz" are rejected.
        if (!isHexText(t.value) || (n != 3 && n != 4 && n != 6 && n != 8)) return std::nullopt;
        return UIColor::colorWithHexString("#" + t.value);
    }
    if (c.size() == 1 && t.is(Type::Ident)) {
        auto it = namedColors().find(lowerASCII(t.value));
        if (it == namedColors().end()) return std::nullopt;
        return it->second;
    }
    if (t.is(Type::Function)) return colorFunction(c);
    return std::nullopt;
}

// A length in points: a number with "px" or "pt", or a bare 0.
std::optional<double> lengthOf(const Component& c) {
    // Worked examples: "0" gives 0, "3PX" gives 3 (the unit is lowercased), while "5" and "1em"
    // give nothing.
    if (c.size() != 1) return std::nullopt;
    const StyleToken& t = c.front();
    if (t.is(Type::Number) && t.number == 0) return 0.0;
    if (t.is(Type::Dimension)) {
        std::string unit = lowerASCII(t.value);
        if (unit == "px" || unit == "pt") return t.number;
    }
    return std::nullopt;
}

bool isKeyword(const Component& c, std::string_view word) {
    return c.size() == 1 && c.front().is(Type::Ident) && lowerASCII(c.front().value) == word;
}

// Worked examples: "bold" and 700 give "bold", 500 gives "normal", and 550 or 650.0 are rejected.
std::optional<std::string> weightOf(const Component& c) {
    if (c.size() != 1) return std::nullopt;
    const StyleToken& t = c.front();
    if (t.is(Type::Ident)) {
        std::string w = lowerASCII(t.value);
        if (w == "normal" || w == "bold") return w;
        return std::nullopt;
    }
    if (t.is(Type::Number) && t.isInteger && t.number >= 100 && t.number <= 900 &&
        static_cast<int>(t.number) % 100 == 0) {
        // Numeric weights fold to two values: 600 and above count as bold.
        return t.number >= 600 ? std::string("bold") : std::string("normal");
    }
    return std::nullopt;
}

// A family: one string, or identifiers joined by single spaces.
std::optional<std::string> familyOf(const std::vector<Component>& parts) {
    // Worked examples: a single string "My Font" gives My Font, and the identifiers My Font give
    // "My Font" with one space. A string mixed with other parts fails.
    if (parts.empty()) return std::nullopt;
    if (parts.size() == 1 && parts.front().size() == 1 && parts.front().front().is(Type::String)) {
        return parts.front().front().value;
    }
    std::string family;
    for (const Component& part : parts) {
        if (part.size() != 1 || !part.front().is(Type::Ident)) return std::nullopt;
        if (!family.empty()) family += ' ';
        family += part.front().value;
    }
    return family;
}

// Accepts two or three lengths and at most one colour, the colour before or after the lengths.
// "1px 2px 3px black" gives offsets 1 and 2 with blur 3; "1px black 2px" fails.
std::optional<StyleShadow> shadowOf(const std::vector<Component>& parts) {
    StyleShadow shadow;
    std::vector<double> lengths;
    bool lengthsDone = false;
    for (const Component& part : parts) {
        if (auto length = lengthOf(part)) {
            if (lengthsDone) return std::nullopt;
            lengths.push_back(*length);
            continue;
        }
        // Once a non-length follows lengths, any further length is rejected, which keeps the
        // lengths together.
        if (!lengths.empty()) lengthsDone = true;
        auto color = colorOf(part);
        if (!color || shadow.color) return std::nullopt;
        shadow.color = color;
    }
    if (lengths.size() < 2 || lengths.size() > 3) return std::nullopt;
    shadow.offsetX = lengths[0];
    shadow.offsetY = lengths[1];
    if (lengths.size() == 3) {
        // The blur must not be negative, although the offsets may be.
        if (lengths[2] < 0) return std::nullopt;
        shadow.blur = lengths[2];
    }
    return shadow;
}

// Supplies the expected form quoted in parse()'s error message.
std::string describe(Grammar grammar) {
    switch (grammar) {
    case Grammar::Color: return "a colour";
    case Grammar::Url: return "url(...) or none";
    case Grammar::Opacity: return "a number from 0 to 1";
    case Grammar::Length: return "a length in px or pt, not negative";
    case Grammar::PositiveLength: return "a length in px or pt above 0";
    case Grammar::Shadow: return "none or a shadow: two or three lengths and a colour";
    case Grammar::FontFamily: return "a font family";
    case Grammar::FontWeight: return "normal, bold or a weight from 100 to 900";
    case Grammar::Font: return "a font: optional weight, a size and a family";
    case Grammar::Border: return "a border: width, style and colour";
    }
    return "a value";
}

// Each declaration made from one value, including every longhand of a shorthand, takes the
// position of the value's first token.
StyleDeclaration declaration(const std::string& property, StyleValue value, const StyleToken& at) {
    return {property, std::move(value), false, at.line, at.column};
}

// Returns nothing on any mismatch; parse() turns that into a single error naming the grammar.
std::optional<std::vector<StyleDeclaration>> parseValue(const std::string& property, Grammar grammar,
                                                        const std::vector<Component>& parts, const StyleToken& at) {
    using Kind = StyleValue::Kind;
    auto one = [&](StyleValue v) { return std::vector<StyleDeclaration>{declaration(property, std::move(v), at)}; };
    switch (grammar) {
    case Grammar::Color:
        if (parts.size() == 1) {
            if (auto color = colorOf(parts.front())) return one(StyleValue::ofColor(*color));
        }
        return std::nullopt;
    case Grammar::Url: {
        if (parts.size() != 1) return std::nullopt;
        // "none" clears the image; a url is either a Url token or url("...") with a string inside.
        if (isKeyword(parts.front(), "none")) return one(StyleValue::none());
        const Component& c = parts.front();
        if (c.size() == 1 && c.front().is(Type::Url)) return one(StyleValue::ofText(Kind::Url, c.front().value));
        // url("...") with a string.
        std::vector<StyleToken> inner;
        for (const StyleToken& t : c) {
            if (!t.is(Type::Whitespace)) inner.push_back(t);
        }
        if (inner.size() == 3 && inner[0].is(Type::Function) && lowerASCII(inner[0].value) == "url" &&
            inner[1].is(Type::String) && inner[2].is(Type::RightParen)) {
            return one(StyleValue::ofText(Kind::Url, inner[1].value));
        }
        return std::nullopt;
    }
    case Grammar::Opacity: {
        // Worked examples: "0.5" and "50%" both give 0.5, while "1.5" or "-1" are rejected.
        if (parts.size() != 1 || parts.front().size() != 1) return std::nullopt;
        const StyleToken& t = parts.front().front();
        double v;
        if (t.is(Type::Number)) v = t.number;
        else if (t.is(Type::Percentage)) v = t.number / 100;
        else return std::nullopt;
        if (v < 0 || v > 1) return std::nullopt;
        return one(StyleValue::ofNumber(Kind::Number, v));
    }
    case Grammar::Length:
    case Grammar::PositiveLength: {
        if (parts.size() != 1) return std::nullopt;
        auto length = lengthOf(parts.front());
        // Negative lengths are always rejected, and PositiveLength also rejects 0, so font-size: 0
        // fails.
        if (!length || *length < 0 || (grammar == Grammar::PositiveLength && *length == 0)) return std::nullopt;
        return one(StyleValue::ofNumber(Kind::Length, *length));
    }
    case Grammar::Shadow: {
        if (parts.size() == 1 && isKeyword(parts.front(), "none")) return one(StyleValue::none());
        auto shadow = shadowOf(parts);
        if (!shadow) return std::nullopt;
        StyleValue v;
        v.kind = Kind::Shadow;
        v.shadow = *shadow;
        return one(v);
    }
    case Grammar::FontFamily: {
        auto family = familyOf(parts);
        if (!family) return std::nullopt;
        return one(StyleValue::ofText(Kind::Text, *family));
    }
    case Grammar::FontWeight: {
        if (parts.size() != 1) return std::nullopt;
        auto weight = weightOf(parts.front());
        if (!weight) return std::nullopt;
        return one(StyleValue::ofText(Kind::Text, *weight));
    }
    case Grammar::Font: {
        // [normal | italic | weight]* size family
        std::optional<std::string> weight;
        size_t i = 0;
        for (; i < parts.size(); ++i) {
            if (lengthOf(parts[i])) break;
            // "normal" and "italic" are read past and emit nothing, so "normal bold 12px x" still
            // works and takes bold as its weight.
            if (isKeyword(parts[i], "normal") || isKeyword(parts[i], "italic")) continue;
            auto w = weightOf(parts[i]);
            // A second weight fails, so "bold 700 12px x" is rejected.
            if (!w || weight) return std::nullopt;
            weight = w;
        }
        // No length was found, so the size is missing.
        if (i >= parts.size()) return std::nullopt;
        auto size = lengthOf(parts[i]);
        // The loop stopped at a length, so size holds a value here.
        if (*size <= 0) return std::nullopt;
        auto family = familyOf(std::vector<Component>(parts.begin() + static_cast<long>(i) + 1, parts.end()));
        if (!family) return std::nullopt;
        // Worked example: italic 12pt "My Font" gives font-weight normal, font-size 12 and
        // font-family My Font.
        return std::vector<StyleDeclaration>{
            declaration("font-weight", StyleValue::ofText(Kind::Text, weight.value_or("normal")), at),
            declaration("font-size", StyleValue::ofNumber(Kind::Length, *size), at),
            declaration("font-family", StyleValue::ofText(Kind::Text, *family), at)};
    }
    case Grammar::Border: {
        std::optional<double> width;
        std::optional<UIColor> color;
        std::optional<std::string> style;
        for (const Component& part : parts) {
            // A negative length falls through to the other branches and fails. A second width also
            // fails, since each part may fill each slot only once.
            if (auto length = lengthOf(part); length && !width && *length >= 0) {
                width = length;
            } else if (part.size() == 1 && part.front().is(Type::Ident) && !style &&
                       (isKeyword(part, "none") || isKeyword(part, "solid") || isKeyword(part, "dashed") ||
                        isKeyword(part, "dotted"))) {
                style = lowerASCII(part.front().value);
            } else if (auto c = colorOf(part); c && !color) {
                color = c;
            } else {
                return std::nullopt;
            }
        }
        if (parts.empty()) return std::nullopt;
        // Worked examples: "2px solid red" gives width 2 and colour red; "red" alone gives width
        // 1; "none" gives width 0 even when a width is given. The style itself is not emitted.
        double w = style == "none" ? 0 : width.value_or(1);
        std::vector<StyleDeclaration> out{declaration("border-width", StyleValue::ofNumber(Kind::Length, w), at)};
        // Without a colour, border-color is written as none instead of being left out.
        out.push_back(declaration("border-color", color ? StyleValue::ofColor(*color) : StyleValue::none(), at));
        return out;
    }
    }
    return std::nullopt;
}

}  // namespace

// Built once, in the table's alphabetical order.
const std::vector<std::string>& StyleValueParser::knownProperties() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, grammar] : grammars()) out.push_back(name);
        return out;
    }();
    return names;
}

bool StyleValueParser::isKnownProperty(const std::string& name) { return grammars().count(name) > 0; }

std::optional<std::vector<StyleDeclaration>> StyleValueParser::parse(const std::string& property,
                                                                     const std::vector<StyleToken>& tokens,
                                                                     std::vector<StyleError>& errors) {
    auto it = grammars().find(property);
    if (it == grammars().end()) return std::nullopt;
    // Positions for declarations and errors come from the first token; for an empty value the
    // default position 1:1 is never used, since the value fails below.
    const StyleToken& at = tokens.empty() ? StyleToken{} : tokens.front();
    for (const StyleToken& t : tokens) {
        // The tokenizer has reported these already.
        if (t.is(Type::BadString) || t.is(Type::BadUrl)) return std::nullopt;
    }
    // An empty value fails without adding an error.
    if (tokens.empty()) {
        return std::nullopt;
    }
    auto parsed = parseValue(property, it->second, components(tokens), at);
    if (!parsed) {
        // For example: "invalid value for opacity: expected a number from 0 to 1".
        errors.push_back({at.line, at.column, "invalid value for " + property + ": expected " + describe(it->second)});
    }
    return parsed;
}

// Parses a colour given as standalone text, for example " #fff " or "rgb(0 0 0)". Surrounding
// white space is dropped because it splits components.
std::optional<UIColor> StyleValueParser::parseColor(const std::string& text) {
    std::vector<StyleError> errors;
    std::vector<StyleToken> tokens = tokenizeStyle(text, errors);
    // Any tokenizer problem, such as an unterminated string, makes the text not a colour.
    if (!errors.empty()) return std::nullopt;
    std::vector<StyleToken> kept;
    for (const StyleToken& t : tokens) {
        if (!t.is(Type::End)) kept.push_back(t);
    }
    auto parts = components(kept);
    // More than one component, such as "red blue", is not a colour.
    if (parts.size() != 1) return std::nullopt;
    return colorOf(parts.front());
}

// Asks the run time on every call, so an exchanged class operation takes effect at once.
std::string StyleValueParser::documentsDirectory() {
    objrt::ClassRef cls = objrt::Runtime::instance()->classNamed(kClassName);
    return objrt::sendToClass<std::string>(*cls, kDocumentsDirectory);
}

std::optional<std::string> StyleValueParser::resolveImagePath(const std::string& url, const std::string& base) {
    constexpr std::string_view documents = "documents://";
    if (url.rfind(documents, 0) == 0) {
        // No folder must not mean the working directory.
        std::string folder = documentsDirectory();
        if (folder.empty()) return std::nullopt;
        // The part after the scheme is joined with absolute paths refused, so it cannot name a
        // place outside the folder directly.
        auto path = foundation::SafePath::join(folder, std::string_view(url).substr(documents.size()),
                                               foundation::SafePath::Absolute::Refused);
        // A link inside the folder must not carry the read out of it.
        if (!path || !foundation::SafePath::resolvesInside(folder, *path)) return std::nullopt;
        return path;
    }
    // Any other scheme, and absolute paths, name nothing: a stylesheet reaches
    // only its own folder and the documents folder.
    auto colon = url.find(':');
    auto slash = url.find('/');
    // A colon before any slash reads as a scheme. "a/b:c.png" has its slash first, so it counts as
    // a relative path.
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return std::nullopt;
    // Without a stylesheet folder, relative urls name nothing.
    if (base.empty()) return std::nullopt;
    return foundation::SafePath::join(base, url, foundation::SafePath::Absolute::Refused);
}

}  // namespace platform::style
