// The interfaces a page sees, as a browser places their members. Each page's
// realm builds its own constructors and prototypes from this table (see
// page/Bindings.js); every member reaches the document's node by name, so a
// member works on whichever class of node carries it.
//
// Members: "name" read-only, "name=" read and written, "name()" a method.
// A trailing "*" takes the page's own values as they are (listeners,
// dictionaries, filters); every other member gets nodes of the document, or
// text and numbers: any other object it is given becomes its text.
'use strict';

// Event handler slots ("onclick"), as the phone's web view has them: data
// properties of the page's objects, which the dispatch reads.
var handlerTypes = ('abort animationend animationiteration animationstart auxclick beforeinput beforematch ' +
  'beforetoggle blur cancel canplay canplaythrough change click close contentvisibilityautostatechange ' +
  'contextlost contextmenu contextrestored copy cuechange cut dblclick drag dragend dragenter dragleave dragover ' +
  'dragstart drop durationchange emptied ended error focus formdata gotpointercapture input invalid keydown ' +
  'keypress keyup load loadeddata loadedmetadata loadstart lostpointercapture mousedown mouseenter mouseleave ' +
  'mousemove mouseout mouseover mouseup mousewheel paste pause play playing pointercancel pointerdown ' +
  'pointerenter pointerleave pointermove pointerout pointerover pointerrawupdate pointerup progress ratechange ' +
  'reset resize scroll scrollend securitypolicyviolation seeked seeking select selectionchange selectstart ' +
  'slotchange stalled submit suspend timeupdate toggle touchcancel touchend touchmove touchstart ' +
  'transitioncancel transitionend transitionrun transitionstart volumechange waiting webkitanimationend ' +
  'webkitanimationiteration webkitanimationstart webkittransitionend wheel').split(' ');

var parentNode = 'children firstElementChild lastElementChild childElementCount prepend() append() replaceChildren() ' +
  'querySelector() querySelectorAll()';
var childNode = 'before() after() replaceWith() remove()';
var siblings = 'previousElementSibling nextElementSibling';

var nodeConstants = {
  ELEMENT_NODE: 1, ATTRIBUTE_NODE: 2, TEXT_NODE: 3, CDATA_SECTION_NODE: 4, ENTITY_REFERENCE_NODE: 5,
  ENTITY_NODE: 6, PROCESSING_INSTRUCTION_NODE: 7, COMMENT_NODE: 8, DOCUMENT_NODE: 9, DOCUMENT_TYPE_NODE: 10,
  DOCUMENT_FRAGMENT_NODE: 11, NOTATION_NODE: 12, DOCUMENT_POSITION_DISCONNECTED: 1,
  DOCUMENT_POSITION_PRECEDING: 2, DOCUMENT_POSITION_FOLLOWING: 4, DOCUMENT_POSITION_CONTAINS: 8,
  DOCUMENT_POSITION_CONTAINED_BY: 16, DOCUMENT_POSITION_IMPLEMENTATION_SPECIFIC: 32
};
var filterConstants = {
  FILTER_ACCEPT: 1, FILTER_REJECT: 2, FILTER_SKIP: 3, SHOW_ALL: 0xFFFFFFFF, SHOW_ELEMENT: 0x1,
  SHOW_ATTRIBUTE: 0x2, SHOW_TEXT: 0x4, SHOW_CDATA_SECTION: 0x8, SHOW_ENTITY_REFERENCE: 0x10, SHOW_ENTITY: 0x20,
  SHOW_PROCESSING_INSTRUCTION: 0x40, SHOW_COMMENT: 0x80, SHOW_DOCUMENT: 0x100, SHOW_DOCUMENT_TYPE: 0x200,
  SHOW_DOCUMENT_FRAGMENT: 0x400, SHOW_NOTATION: 0x800
};
var eventConstants = {NONE: 0, CAPTURING_PHASE: 1, AT_TARGET: 2, BUBBLING_PHASE: 3};

var validation = 'willValidate validity validationMessage checkValidity() reportValidity() setCustomValidity() labels';
var selection = 'select() setSelectionRange() setRangeText() selectionStart= selectionEnd= selectionDirection=';

// [name, parent, members, options]. Options: constants; "handlers": the
// event types of the "on..." slots of its prototype; "construct": how the
// page's `new` makes one ("event", "node", "plain"); "kind": how the page's
// object is made ("indexed": items by index, "style": properties by name too);
// "init": the event's dictionary ({field: "boolean" | "number" | "string" |
// "node" | "any" | "list"}).
var table = [
  ['EventTarget', null, 'addEventListener()* removeEventListener()* dispatchEvent()', {construct: 'plain'}],
  // The window is the page's global object (page/Window.js); the row names it for the engine's objects.
  ['Window', 'EventTarget', ''],
  ['Node', 'EventTarget', 'nodeType nodeName baseURI isConnected ownerDocument parentNode parentElement childNodes ' +
    'firstChild lastChild previousSibling nextSibling nodeValue= textContent= hasChildNodes() getRootNode()* ' +
    'normalize() cloneNode() isEqualNode() isSameNode() compareDocumentPosition() contains() lookupPrefix() ' +
    'lookupNamespaceURI() isDefaultNamespace() insertBefore() appendChild() replaceChild() removeChild()',
   {constants: nodeConstants}],
  ['Document', 'Node', 'implementation URL documentURI compatMode characterSet charset inputEncoding contentType ' +
    'doctype documentElement referrer cookie= lastModified readyState title= dir= body= head images embeds plugins ' +
    'links forms scripts anchors currentScript defaultView activeElement hidden visibilityState domain= ' +
    'scrollingElement designMode= getElementsByTagName() getElementsByTagNameNS() getElementsByClassName() ' +
    'getElementsByName() getElementById() createElement() createElementNS() createDocumentFragment() ' +
    'createTextNode() createComment() createCDATASection() createProcessingInstruction() createAttribute() ' +
    'createAttributeNS() ' +
    'createEvent() createTreeWalker()* createNodeIterator()* createRange() importNode() adoptNode() hasFocus() ' +
    'open() close() write() writeln() elementFromPoint() execCommand() queryCommandSupported() ' +
    parentNode,
   {construct: 'node', handlers: handlerTypes.concat(['readystatechange', 'visibilitychange', 'fullscreenchange',
                                                        'fullscreenerror', 'pointerlockchange', 'pointerlockerror',
                                                        'freeze', 'resume'])}],
  ['HTMLDocument', 'Document', ''],
  ['XMLDocument', 'Document', ''],
  ['DocumentFragment', 'Node', 'getElementById() ' + parentNode, {construct: 'node'}],
  ['ShadowRoot', 'DocumentFragment', 'mode host delegatesFocus slotAssignment innerHTML= activeElement'],
  ['DocumentType', 'Node', 'name publicId systemId ' + childNode],
  ['Element', 'Node', 'namespaceURI prefix localName tagName id= className= classList= attributes slot= ' +
    'hasAttributes() getAttributeNames() getAttribute() getAttributeNS() setAttribute() setAttributeNS() ' +
    'removeAttribute() removeAttributeNS() toggleAttribute() hasAttribute() hasAttributeNS() getAttributeNode() ' +
    'getAttributeNodeNS() setAttributeNode() setAttributeNodeNS() removeAttributeNode() closest() matches() ' +
    'webkitMatchesSelector() getElementsByTagName() getElementsByTagNameNS() getElementsByClassName() ' +
    'insertAdjacentElement() insertAdjacentText() insertAdjacentHTML() innerHTML= outerHTML= ' +
    'getBoundingClientRect() getClientRects() scrollTop= scrollLeft= scrollWidth scrollHeight clientTop ' +
    'clientLeft clientWidth clientHeight scrollIntoView()* scroll()* scrollTo()* scrollBy()* ' +
    'setPointerCapture() releasePointerCapture() hasPointerCapture() attachShadow()* shadowRoot ' +
    siblings + ' ' + childNode + ' ' + parentNode],
  ['HTMLElement', 'Element', 'title= lang= translate= dir= hidden= accessKey= tabIndex= draggable= spellcheck= ' +
    'autocapitalize= inputMode= enterKeyHint= contentEditable= isContentEditable innerText= outerText= ' +
    'offsetParent offsetTop offsetLeft offsetWidth offsetHeight click() focus()* blur()', {handlers: handlerTypes}],
  ['SVGElement', 'Element', 'tabIndex= focus()* blur()', {handlers: handlerTypes}],
  ['CharacterData', 'Node', 'data= length substringData() appendData() insertData() deleteData() replaceData() ' +
    siblings + ' ' + childNode],
  ['Text', 'CharacterData', 'splitText() wholeText assignedSlot', {construct: 'node'}],
  ['CDATASection', 'Text', ''],
  ['Comment', 'CharacterData', '', {construct: 'node'}],
  ['ProcessingInstruction', 'CharacterData', 'target'],
  ['Attr', 'Node', 'namespaceURI prefix localName name value= ownerElement specified'],
  ['NodeList', null, 'length item()', {kind: 'indexed'}],
  ['RadioNodeList', 'NodeList', 'value=', {kind: 'indexed'}],
  ['HTMLCollection', null, 'length item() namedItem()', {kind: 'indexed'}],
  ['HTMLFormControlsCollection', 'HTMLCollection', '', {kind: 'indexed'}],
  ['HTMLOptionsCollection', 'HTMLCollection', 'length= selectedIndex= add() remove()', {kind: 'indexed'}],
  ['NamedNodeMap', null, 'length item() getNamedItem() getNamedItemNS() setNamedItem() setNamedItemNS() ' +
    'removeNamedItem() removeNamedItemNS()', {kind: 'indexed'}],
  ['DOMTokenList', null, 'length value= item() contains() add() remove() toggle() replace() supports() toString()',
   {kind: 'indexed'}],
  ['CSSStyleDeclaration', null, 'cssText= length parentRule cssFloat= item() getPropertyValue() ' +
    'getPropertyPriority() setProperty() removeProperty()', {kind: 'style'}],
  ['DOMImplementation', null, 'createDocumentType() createDocument() createHTMLDocument() hasFeature()'],
  ['TreeWalker', null, 'root whatToShow filter currentNode= parentNode() firstChild() lastChild() ' +
    'previousSibling() nextSibling() previousNode() nextNode()'],
  ['NodeIterator', null, 'root whatToShow filter referenceNode pointerBeforeReferenceNode nextNode() ' +
    'previousNode() detach()'],
  ['Range', null, 'startContainer startOffset endContainer endOffset collapsed commonAncestorContainer ' +
    'setStart() setEnd() setStartBefore() setStartAfter() setEndBefore() setEndAfter() collapse() selectNode() ' +
    'selectNodeContents() deleteContents() extractContents() cloneContents() insertNode() surroundContents() ' +
    'cloneRange() detach() toString() createContextualFragment() getBoundingClientRect() getClientRects() ' +
    'comparePoint() isPointInRange() intersectsNode() compareBoundaryPoints()',
   {construct: 'node', constants: {START_TO_START: 0, START_TO_END: 1, END_TO_END: 2, END_TO_START: 3}}],
  ['Event', null, 'type target srcElement currentTarget eventPhase bubbles cancelable defaultPrevented composed ' +
    'isTrusted timeStamp returnValue= cancelBubble= composedPath() stopPropagation() stopImmediatePropagation() ' +
    'preventDefault() initEvent()',
   {constants: eventConstants, construct: 'event', init: {bubbles: 'boolean', cancelable: 'boolean', composed: 'boolean'}}],
  ['UIEvent', 'Event', 'view detail which initUIEvent()',
   {construct: 'event', init: {view: 'any', detail: 'number', which: 'number'}}],
  ['MouseEvent', 'UIEvent', 'screenX screenY clientX clientY pageX pageY offsetX offsetY x y movementX movementY ' +
    'ctrlKey shiftKey altKey metaKey button buttons relatedTarget getModifierState() initMouseEvent()',
   {construct: 'event', init: {screenX: 'number', screenY: 'number', clientX: 'number', clientY: 'number',
     movementX: 'number', movementY: 'number', ctrlKey: 'boolean', shiftKey: 'boolean', altKey: 'boolean',
     metaKey: 'boolean', button: 'number', buttons: 'number', relatedTarget: 'node'}}],
  ['PointerEvent', 'MouseEvent', 'pointerId width height pressure tangentialPressure tiltX tiltY twist ' +
    'pointerType isPrimary',
   {construct: 'event', init: {pointerId: 'number', width: 'number', height: 'number', pressure: 'number',
     tangentialPressure: 'number', tiltX: 'number', tiltY: 'number', twist: 'number', pointerType: 'string',
     isPrimary: 'boolean'}}],
  ['WheelEvent', 'MouseEvent', 'deltaX deltaY deltaZ deltaMode',
   {construct: 'event', init: {deltaX: 'number', deltaY: 'number', deltaZ: 'number', deltaMode: 'number'},
    constants: {DOM_DELTA_PIXEL: 0, DOM_DELTA_LINE: 1, DOM_DELTA_PAGE: 2}}],
  ['KeyboardEvent', 'UIEvent', 'key code location ctrlKey shiftKey altKey metaKey repeat isComposing charCode ' +
    'keyCode getModifierState() initKeyboardEvent()',
   {construct: 'event', init: {key: 'string', code: 'string', location: 'number', ctrlKey: 'boolean',
     shiftKey: 'boolean', altKey: 'boolean', metaKey: 'boolean', repeat: 'boolean', isComposing: 'boolean',
     charCode: 'number', keyCode: 'number'},
    constants: {DOM_KEY_LOCATION_STANDARD: 0, DOM_KEY_LOCATION_LEFT: 1, DOM_KEY_LOCATION_RIGHT: 2,
                DOM_KEY_LOCATION_NUMPAD: 3}}],
  ['FocusEvent', 'UIEvent', 'relatedTarget', {construct: 'event', init: {relatedTarget: 'node'}}],
  ['InputEvent', 'UIEvent', 'data isComposing inputType dataTransfer',
   {construct: 'event', init: {data: 'string?', isComposing: 'boolean', inputType: 'string', dataTransfer: 'any'}}],
  ['CompositionEvent', 'UIEvent', 'data', {construct: 'event', init: {data: 'string'}}],
  ['TouchEvent', 'UIEvent', 'touches targetTouches changedTouches altKey metaKey ctrlKey shiftKey',
   {construct: 'event', init: {touches: 'list', targetTouches: 'list', changedTouches: 'list', altKey: 'boolean',
     metaKey: 'boolean', ctrlKey: 'boolean', shiftKey: 'boolean'}}],
  ['CustomEvent', 'Event', 'detail initCustomEvent()*', {construct: 'event', init: {detail: 'any'}}],
  ['ErrorEvent', 'Event', 'message filename lineno colno error',
   {construct: 'event', init: {message: 'string', filename: 'string', lineno: 'number', colno: 'number', error: 'any'}}],
  ['PromiseRejectionEvent', 'Event', 'promise reason', {construct: 'event', init: {promise: 'any', reason: 'any'}}],
  ['HashChangeEvent', 'Event', 'oldURL newURL', {construct: 'event', init: {oldURL: 'string', newURL: 'string'}}],
  ['PopStateEvent', 'Event', 'state', {construct: 'event', init: {state: 'any'}}],
  ['StorageEvent', 'Event', 'key oldValue newValue url storageArea',
   {construct: 'event', init: {key: 'string?', oldValue: 'string?', newValue: 'string?', url: 'string', storageArea: 'any'}}],
  ['PageTransitionEvent', 'Event', 'persisted', {construct: 'event', init: {persisted: 'boolean'}}],
  ['AnimationEvent', 'Event', 'animationName elapsedTime pseudoElement',
   {construct: 'event', init: {animationName: 'string', elapsedTime: 'number', pseudoElement: 'string'}}],
  ['TransitionEvent', 'Event', 'propertyName elapsedTime pseudoElement',
   {construct: 'event', init: {propertyName: 'string', elapsedTime: 'number', pseudoElement: 'string'}}],
  ['SubmitEvent', 'Event', 'submitter', {construct: 'event', init: {submitter: 'node'}}],
  ['DOMException', null, '', {construct: 'exception'}],
  ['AbortController', null, 'signal abort()*', {construct: 'node'}],
  ['AbortSignal', 'EventTarget', 'aborted reason throwIfAborted() onabort=*'],
  ['DOMStringMap', null, ''],
  ['DOMRectReadOnly', null, 'x y width height top right bottom left toJSON()'],
  ['DOMRect', 'DOMRectReadOnly', ''],
  ['DOMRectList', null, 'length item()', {kind: 'indexed'}],
  ['ValidityState', null, 'valueMissing typeMismatch patternMismatch tooLong tooShort rangeUnderflow ' +
    'rangeOverflow stepMismatch badInput customError valid'],
  ['Touch', null, 'identifier target screenX screenY clientX clientY pageX pageY radiusX radiusY rotationAngle force'],
  ['TouchList', null, 'length item()', {kind: 'indexed'}]
];

// HTML and SVG elements: the element interfaces of the DOM library, each
// with the members its classes define beyond those above, and these.
var elementMembers = {
  HTMLInputElement: 'form labels list files= valueAsNumber= valueAsDate= indeterminate= ' + validation + ' ' +
    selection + ' stepUp() stepDown()',
  HTMLTextAreaElement: 'form labels ' + validation + ' ' + selection,
  HTMLButtonElement: 'form labels ' + validation,
  HTMLSelectElement: 'form labels type options selectedOptions selectedIndex= value= length= add() remove() ' +
    'item() namedItem() ' + validation,
  HTMLOptionElement: 'form selected= index defaultSelected= text= label= value=',
  HTMLFormElement: 'elements length submit() requestSubmit() reset() checkValidity() reportValidity()',
  HTMLFieldSetElement: 'form elements ' + validation,
  HTMLOutputElement: 'form labels ' + validation,
  HTMLLabelElement: 'form control htmlFor=',
  HTMLLegendElement: 'form',
  HTMLObjectElement: 'form',
  HTMLTemplateElement: 'content',
  HTMLImageElement: 'complete naturalWidth naturalHeight currentSrc decode()',
  HTMLMediaElement: 'paused currentTime= duration volume= muted= ended readyState play() pause() load() canPlayType()',
  HTMLDialogElement: 'open= returnValue= show() showModal() close()',
  HTMLDetailsElement: 'open=',
  HTMLScriptElement: 'text= noModule=',
  HTMLTableElement: 'caption= tHead= tFoot= tBodies rows createTHead() deleteTHead() createTFoot() deleteTFoot() ' +
    'createTBody() createCaption() deleteCaption() insertRow() deleteRow()',
  HTMLTableSectionElement: 'rows insertRow() deleteRow()',
  HTMLTableRowElement: 'cells rowIndex sectionRowIndex insertCell() deleteCell()',
  HTMLTableCellElement: 'cellIndex',
  HTMLCanvasElement: 'width= height= getContext() toDataURL() toBlob()',
  HTMLAnchorElement: 'text=',
  HTMLSlotElement: 'name= assignedNodes() assignedElements()'
};

// What the DOM library has beyond the standard: its own bookkeeping, which no
// page sees.
var internal = {};
('index isAncestor ensureSameDoc removeChildren lastModTime modify doc rooted serialize isHTML nextElement clone ' +
 'isEqual mutateValue mutateAttr mutateRemoveAttr mutateRemove mutateInsert mutateMove addId delId ' +
 'mozSetOutputMutationHandler mozGetInputMutationHandler mozHTMLParser namedItems updateCache forceSpellCheck ' +
 'constructor').split(' ').forEach(function (name) { internal[name] = true; });

// Elements a page reads by index (and name) too: a form's controls, a select's options.
var elementKinds = {HTMLFormElement: 'indexed', HTMLSelectElement: 'indexed'};

module.exports = {table: table, elementMembers: elementMembers, elementKinds: elementKinds, internal: internal, handlerTypes: handlerTypes};
