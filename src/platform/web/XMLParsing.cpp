#include "platform/web/XMLParsing.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/web/HTMLDocumentBounds.h"

namespace platform::web {

using js::JSContext;
using js::JSValue;

namespace {

// Internal entities are parsed once and each reference stands for the
// entity's nodes, which the tree below copies: what references stand for is
// counted as the parser meets them (in content and in attribute values), so a
// few kilobytes referring to one large entity many times fail at once instead
// of expanding to gigabytes in native code no watchdog stops.
class EntityBudget {
public:
    // What one reference costs beyond the characters it stands for, so that
    // references to empty entities count too.
    static constexpr size_t kReferenceCost = 20;

    // The characters `entity` stands for (with the cost of every reference
    // inside it), at most one past the bound; each entity is walked once.
    size_t entityCost(xmlEntityPtr entity) {
        if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY) return 0;
        // Not parsed yet: its text stands for what it will make.
        if (!entity->children) return capped(static_cast<size_t>(std::max(entity->length, 0)));
        auto [known, added] = costs_.try_emplace(entity, kPastBound);
        // A loop (libxml2 refuses those itself) costs as much as is allowed.
        if (!added) return known->second;
        size_t cost = listCost(entity->doc, entity->children);
        costs_[entity] = cost;
        return cost;
    }
    // The references in the attribute values of `element`, as made from the parsed text.
    size_t attributesCost(xmlDocPtr document, xmlNodePtr element) {
        size_t cost = 0;
        for (xmlAttrPtr attribute = element ? element->properties : nullptr; attribute; attribute = attribute->next)
            cost = capped(cost + referencesCost(document, attribute->children));
        return cost;
    }
    // Adds `cost`; false once the total is past the bound.
    bool charge(size_t cost) {
        total_ = capped(total_ + cost);
        return total_ <= kMaximumEntityExpansion;
    }

private:
    static constexpr size_t kPastBound = kMaximumEntityExpansion + 1;
    static size_t capped(size_t cost) { return std::min(cost, kPastBound); }

    size_t referencesCost(xmlDocPtr document, xmlNodePtr first) {
        size_t cost = 0;
        for (xmlNodePtr node = first; node; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE)
                cost = capped(cost + kReferenceCost + entityCost(xmlGetDocEntity(document, node->name)));
        }
        return cost;
    }
    size_t listCost(xmlDocPtr document, xmlNodePtr first) {
        size_t cost = 0;
        for (xmlNodePtr node = first; node && cost < kPastBound; node = node->next) {
            cost += kReferenceCost;
            if (node->type == XML_ENTITY_REF_NODE) {
                cost += entityCost(xmlGetDocEntity(document, node->name));
            } else if (node->type == XML_ELEMENT_NODE) {
                cost += attributesCost(document, node) + listCost(document, node->children);
            } else if (node->content) {
                cost += xmlStrlen(node->content);
            }
            cost = capped(cost);
        }
        return cost;
    }

    std::unordered_map<xmlEntityPtr, size_t> costs_;
    size_t total_ = 0;
};

struct Parse {
    std::string firstError;
    EntityBudget entities;
};

Parse* parseOf(void* userData) {
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    return context ? static_cast<Parse*>(context->_private) : nullptr;
}

// Past the bound the parse ends with an error where the reference stands, as
// not well-formed markup does.
void charge(void* userData, size_t cost) {
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    Parse* parse = parseOf(userData);
    if (!parse || parse->entities.charge(cost)) return;
    if (parse->firstError.empty()) {
        parse->firstError = "error on line " + std::to_string(xmlSAX2GetLineNumber(context)) + " at column " +
                            std::to_string(xmlSAX2GetColumnNumber(context)) + ": Entities expand to more than " +
                            std::to_string(kMaximumEntityExpansion) + " characters, the web view's limit";
    }
    xmlStopParser(context);
}

// A reference in content: the parser has made the entity's nodes by now.
// (Inside an entity's own text, depth above 0, what is met is counted with
// each reference to that entity.)
void countReference(void* userData, const xmlChar* name) {
    xmlSAX2Reference(userData, name);
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    Parse* parse = parseOf(userData);
    if (parse && context->depth == 0) {
        xmlEntityPtr entity = xmlGetDocEntity(context->myDoc, name);
        charge(userData, EntityBudget::kReferenceCost + parse->entities.entityCost(entity));
    }
}

// A start tag: its attribute values hold the references as nodes once made.
void countAttributeReferences(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                              int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                              const xmlChar** attributes) {
    xmlSAX2StartElementNs(userData, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted,
                          attributes);
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    Parse* parse = parseOf(userData);
    if (parse && context->depth == 0 && attributeCount > 0 && context->node)
        charge(userData, parse->entities.attributesCost(context->myDoc, context->node));
}

// Keeps the first error of the parse, as browsers show it.
void recordError(void* userData, xmlErrorPtr error) {
    Parse* parse = parseOf(userData);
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
                        std::string valueText;
                        appendValue(document, attribute->children, valueText);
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
    // An attribute's value: its text with each internal entity's text in place
    // of the reference (appended, so time stays linear in what it holds).
    static void appendValue(xmlDocPtr document, xmlNodePtr first, std::string& value) {
        for (xmlNodePtr node = first; node; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE) {
                xmlEntityPtr entity = xmlGetDocEntity(document, node->name);
                if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY) appendValue(document, entity->children, value);
            } else if (node->type == XML_TEXT_NODE && node->content) {
                value += reinterpret_cast<const char*>(node->content);
            }
        }
    }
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
    parser->sax->reference = countReference;
    parser->sax->startElementNs = countAttributeReferences;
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
