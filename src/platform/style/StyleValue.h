#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/style/StyleError.h"
#include "platform/style/StyleTokenizer.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIColor.h"

namespace platform::style {

// A shadow as a stylesheet gives it: offsets, blur and an optional colour.
struct StyleShadow {
    double offsetX = 0;
    double offsetY = 0;
    double blur = 0;
    std::optional<uikit::UIColor> color;
    bool operator==(const StyleShadow&) const = default;
};

// One parsed value of a property.
struct StyleValue {
    enum class Kind { None, Color, Length, Number, Url, Text, Shadow };
    Kind kind = Kind::None;
    uikit::UIColor color;
    double number = 0;  // Length (points), Number
    std::string text;   // Url (as written), Text (a font family or weight)
    StyleShadow shadow;

    static StyleValue none() { return {}; }
    static StyleValue ofColor(uikit::UIColor c) {
        StyleValue v;
        v.kind = Kind::Color;
        v.color = c;
        return v;
    }
    static StyleValue ofNumber(Kind kind, double n) {
        StyleValue v;
        v.kind = kind;
        v.number = n;
        return v;
    }
    static StyleValue ofText(Kind kind, std::string t) {
        StyleValue v;
        v.kind = kind;
        v.text = std::move(t);
        return v;
    }
    bool isNone() const { return kind == Kind::None; }
    bool operator==(const StyleValue&) const = default;
};

// A property set by a rule or by inline declarations. Shorthands ("font",
// "border") stand as the properties they set.
struct StyleDeclaration {
    std::string property;
    StyleValue value;
    bool important = false;
    int line = 0;
    int column = 0;
};

// Reads property values. It is a class of the object run time: its class
// operation "documentsDirectory" (std::string, no arguments) gives the folder
// that "documents://" addresses resolve against, and can be exchanged at run time.
class StyleValueParser {
public:
    static constexpr const char* kClassName = "StyleValueParser";
    static constexpr const char* kDocumentsDirectory = "documentsDirectory";

    // The properties the engine knows, longhands and shorthands, in name order.
    static const std::vector<std::string>& knownProperties();
    static bool isKnownProperty(const std::string& name);

    // The declarations that `property: value` stands for (two or more for a
    // shorthand); nothing, with an error, when the value does not fit the property.
    // `tokens` is the value without the "!important" and without white space
    // at either end.
    static std::optional<std::vector<StyleDeclaration>> parse(const std::string& property,
                                                              const std::vector<StyleToken>& tokens,
                                                              std::vector<StyleError>& errors);

    // A colour from CSS text: "#" hex forms (through the one hex parser),
    // rgb()/rgba(), hsl()/hsla(), a colour name or "transparent".
    static std::optional<uikit::UIColor> parseColor(const std::string& text);

    // The folder for "documents://" addresses, asked through the run time.
    static std::string documentsDirectory();
    // The file an image address stands for: "documents://x" under the documents
    // folder, a relative path under `base` (the stylesheet's folder); nothing
    // for an absolute path, any other scheme, or a path that climbs out.
    static std::optional<std::string> resolveImagePath(const std::string& url, const std::string& base);
};

}  // namespace platform::style
