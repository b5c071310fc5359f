#include "platform/web/XMLParsing.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <string>

#include "platform/web/HTMLDocumentBounds.h"

namespace platform::web {

using js::JSContext;
using js::JSValue;

namespace {

struct Parse {
    std::string firstError;
};

// Keeps the first error of the parse, as browsers show it.
void recordError(void* userData, xmlErrorPtr error) {
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    auto* parse = static_cast<Parse*>(context->_private);
    if (!parse || !error || error->level < XML_ERR_ERROR || !parse->firstError.empty()) return;
    std::string message = error->message ? error->message : "error";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    parse->firstError = "error on line " + std::to_string(error->line) + " at column " + std::to_string(error->int2) +
                        ": " + message;
}

std::string text(const xmlChar* value) { return value ? reinterpret_cast<const char*>(value) : ""; }

class TreeBuilder {
public:
    explicit TreeBuilder(JSContext& context) : context_(context) {}

    // The nodes of `first` and its siblings, or false past a bound.
    bool children(xmlDocPtr document, xmlNodePtr first, const JSValue& list, size_t depth) {
        if (depth > HTMLDocumentBounds::kMaximumDepth) {
            bound_ = "The markup nests elements deeper than " + std::to_string(HTMLDocumentBounds::kMaximumDepth) +
                     " levels, the web view's limit.";
            return false;
        }
        for (xmlNodePtr node = first; node; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE) {
                // An internal entity's text stands in its place; external ones are never read.
                xmlEntityPtr entity = xmlGetDocEntity(document, node->name);
                if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY &&
                    !children(document, entity->children, list, depth + 1)) {
                    return false;
                }
                continue;
            }
            if (++nodes_ > HTMLDocumentBounds::kMaximumElements) {
                bound_ = "The markup makes more than " + std::to_string(HTMLDocumentBounds::kMaximumElements) +
                         " nodes, the web view's limit.";
                return false;
            }
            JSValue item = JSValue::newArray(context_);
            switch (node->type) {
                case XML_ELEMENT_NODE: {
                    item.set(0u, string("element"));
                    item.set(1u, string(qualified(node->ns, node->name)));
                    item.set(2u, namespaceOf(node->ns));
                    JSValue attributes = JSValue::newArray(context_);
                    uint32_t index = 0;
                    for (xmlNsPtr declared = node->nsDef; declared; declared = declared->next) {
                        attributes.set(index++, string(declared->prefix ? "xmlns:" + text(declared->prefix) : "xmlns"));
                        attributes.set(index++, string(text(declared->href)));
                        attributes.set(index++, string("http://www.w3.org/2000/xmlns/"));
                    }
                    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                        xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
                        std::string valueText = text(value);
                        xmlFree(value);
                        attributes.set(index++, string(qualified(attribute->ns, attribute->name)));
                        attributes.set(index++, string(valueText));
                        attributes.set(index++, namespaceOf(attribute->ns));
                    }
                    item.set(4u, attributes);
                    JSValue list2 = JSValue::newArray(context_);
                    if (!children(document, node->children, list2, depth + 1)) return false;
                    item.set(5u, list2);
                    break;
                }
                case XML_TEXT_NODE: item.set(0u, string("text")); break;
                case XML_CDATA_SECTION_NODE: item.set(0u, string("cdata")); break;
                case XML_COMMENT_NODE: item.set(0u, string("comment")); break;
                case XML_PI_NODE:
                    item.set(0u, string("pi"));
                    item.set(1u, string(text(node->name)));
                    break;
                case XML_DTD_NODE: {
                    auto* dtd = reinterpret_cast<xmlDtdPtr>(node);
                    item.set(0u, string("doctype"));
                    item.set(1u, string(text(dtd->name)));
                    item.set(3u, string(text(dtd->ExternalID)));
                    item.set(4u, string(text(dtd->SystemID)));
                    break;
                }
                default: --nodes_; continue;
            }
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE ||
                node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE) {
                item.set(3u, string(text(node->content)));
            }
            list.set(count(list), item);
        }
        return true;
    }
    const std::string& bound() const { return bound_; }

private:
    JSValue string(const std::string& value) { return JSValue::fromString(context_, value); }
    JSValue namespaceOf(xmlNsPtr ns) { return ns && ns->href ? string(text(ns->href)) : JSValue::null(context_); }
    static std::string qualified(xmlNsPtr ns, const xmlChar* name) {
        return ns && ns->prefix ? text(ns->prefix) + ":" + text(name) : text(name);
    }
    static uint32_t count(const JSValue& list) { return static_cast<uint32_t>(list.get("length").toNumber()); }

    JSContext& context_;
    size_t nodes_ = 0;
    std::string bound_;
};

}  // namespace

JSValue parseXMLForPage(JSContext& context, std::string_view source) {
    JSValue answer = JSValue::newArray(context);
    auto fail = [&](const std::string& message, bool bound) {
        answer.set(0u, JSValue::null(context));
        answer.set(1u, JSValue::fromString(context, message));
        if (bound) answer.set(2u, JSValue::fromBool(context, true));
        return answer;
    };
    if (source.size() > HTMLDocumentBounds::kMaximumBytes) {
        return fail("The markup is larger than " + std::to_string(HTMLDocumentBounds::kMaximumBytes) +
                        " characters, the web view's limit.",
                    true);
    }
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!parser) return fail("error on line 1 at column 1: out of memory", false);
    Parse parse;
    parser->_private = &parse;
    parser->sax->serror = recordError;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlCtxtReadMemory(parser.get(), source.data(), static_cast<int>(source.size()), nullptr, "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!document || !parser->wellFormed || !parser->nsWellFormed || !parse.firstError.empty()) {
        std::string message = parse.firstError;
        if (message.empty()) {
            xmlErrorPtr last = xmlCtxtGetLastError(parser.get());
            message = last && last->message ? "error on line " + std::to_string(last->line) + " at column " +
                                                  std::to_string(last->int2) + ": " + last->message
                                            : "error on line 1 at column 1: Document is empty";
            while (!message.empty() && message.back() == '\n') message.pop_back();
        }
        return fail(message, false);
    }
    TreeBuilder builder(context);
    JSValue nodes = JSValue::newArray(context);
    if (!builder.children(document.get(), document->children, nodes, 0)) return fail(builder.bound(), true);
    answer.set(0u, nodes);
    return answer;
}

}  // namespace platform::web
