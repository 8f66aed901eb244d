#!/usr/bin/env python3
"""Writes the help pages, one per UI language, into this folder.

The pages are our own: a sentence of introduction per language, the
program's command names from the UI string table (resources/strings/*.txt),
so that the page names each command exactly as the menus show it, then what
each key, soft key and pen gesture does and what differs between a Pocket
PC and a Smartphone, in sentences of the language (PHRASES) that name the
commands from the same table. The key column is the README's key table, as
the window takes the keys. Each page is named KVTD and the language
identifier of its string-table row in four lower-case hexadecimal digits.

Usage: make_help.py  (run from anywhere; rewrites the .htm files here)
"""
import html
import os

HERE = os.path.dirname(os.path.abspath(__file__))
STRINGS = os.path.join(HERE, "..", "strings")

# (file of the string-table row, language identifier, html lang, intro)
ROWS = [
    ("en", 0x409, "en", "Open PDF files, read them page by page and find text. The commands:"),
    ("ja", 0x411, "ja", "PDF ファイルを開いて、ページごとに読み、テキストを検索できます。コマンド:"),
    ("zh-CN", 0x804, "zh-CN", "打开 PDF 文件，逐页阅读并查找文字。命令："),
    ("zh-HK", 0xC04, "zh-HK", "開啟 PDF 檔案，逐頁閱讀並尋找文字。指令："),
    ("zh-TW", 0x404, "zh-TW", "開啟 PDF 檔案，逐頁閱讀並尋找文字。指令："),
    ("fr", 0x40C, "fr", "Ouvrez des fichiers PDF, lisez-les page par page et recherchez du texte. Les commandes :"),
    ("de", 0x407, "de", "Öffnen Sie PDF-Dateien, lesen Sie sie Seite für Seite und suchen Sie Text. Die Befehle:"),
    ("es", 0xC0A, "es", "Abra archivos PDF, léalos página a página y busque texto. Los comandos:"),
    ("it", 0x410, "it", "Apri file PDF, leggili pagina per pagina e cerca il testo. I comandi:"),
    ("sv", 0x41D, "sv", "Öppna PDF-filer, läs dem sida för sida och sök efter text. Kommandona:"),
    ("da", 0x406, "da", "Åbn PDF-filer, læs dem side for side, og søg efter tekst. Kommandoerne:"),
    ("nb", 0x414, "nb", "Åpne PDF-filer, les dem side for side og søk etter tekst. Kommandoene:"),
    ("fi", 0x40B, "fi", "Avaa PDF-tiedostoja, lue ne sivu kerrallaan ja etsi tekstiä. Komennot:"),
    ("pt-PT", 0x816, "pt-PT", "Abra ficheiros PDF, leia-os página a página e procure texto. Os comandos:"),
    ("tr", 0x41F, "tr", "PDF dosyalarını açın, sayfa sayfa okuyun ve metin arayın. Komutlar:"),
    ("hu", 0x40E, "hu", "Nyisson meg PDF-fájlokat, olvassa oldalanként, és keressen szöveget. A parancsok:"),
    ("nl", 0x413, "nl", "Open PDF-bestanden, lees ze pagina voor pagina en zoek tekst. De opdrachten:"),
    ("cs", 0x405, "cs", "Otevírejte soubory PDF, čtěte je stránku po stránce a hledejte text. Příkazy:"),
    ("sk", 0x41B, "sk", "Otvárajte súbory PDF, čítajte ich stranu po strane a hľadajte text. Príkazy:"),
    ("pl", 0x415, "pl", "Otwieraj pliki PDF, czytaj je strona po stronie i wyszukuj tekst. Polecenia:"),
    ("el", 0x408, "el", "Ανοίξτε αρχεία PDF, διαβάστε τα σελίδα προς σελίδα και αναζητήστε κείμενο. Οι εντολές:"),
    ("pt-BR", 0x416, "pt-BR", "Abra arquivos PDF, leia-os página por página e pesquise texto. Os comandos:"),
    ("ro", 0x418, "ro", "Deschideți fișiere PDF, citiți-le pagină cu pagină și căutați text. Comenzile:"),
    ("ru", 0x419, "ru", "Открывайте файлы PDF, читайте их постранично и ищите текст. Команды:"),
    ("ar", 0x401, "ar", "افتح ملفات PDF واقرأها صفحة بصفحة وابحث عن النص. الأوامر:"),
    ("ko", 0x412, "ko", "PDF 파일을 열고 페이지별로 읽으며 텍스트를 찾을 수 있습니다. 명령:"),
]

# The product's name heads every page; column 46 of the UI string table
# says what it does. Then the commands in groups (a heading column followed
# by its items), the keys, the pen, and what differs between the two kinds
# of device.
PRODUCT = "Vantrel Folvane"
PURPOSE = 46
GROUPS = [
    (None, [0, 2, 49, 3, 27, 6]),
    (7, [8, 9, 10, 11, 12, 83]),
    (15, [16, 17, 18, 19, 20, 82]),
    (21, [22, 23, 24, 25, 26]),
    (28, [13, 14, 29, 30, 31]),
]

# The keys as the window takes them (the README's key table says the same),
# each with what it does: the name of a phrase below, or command names of
# the string table ("{c}" the text of column c).
ZOOM, IN, OUT, FIT_SCREEN, TEXT, NEXT, FIND = 7, 8, 9, 11, 13, 14, 28
ROTATE_RIGHT, ROTATE_LEFT, NEXT_PAGE, PREVIOUS_PAGE, FIRST_PAGE, LAST_PAGE = 17, 18, 23, 24, 25, 26
KEYS = [
    ("F1 / F2", "soft"),
    ("Esc", "back"),
    ("\u2190 \u2191 \u2192 \u2193", "scroll"),
    ("Page Up / Page Down", "screen"),
    ("Home / End", "{%d} / {%d}" % (FIRST_PAGE, LAST_PAGE)),
    ("1 / 3", "{%d}: {%d} / {%d}" % (ZOOM, IN, OUT)),
    ("2", "{%d}" % FIT_SCREEN),
    ("4 / 6", "{%d} / {%d}" % (PREVIOUS_PAGE, NEXT_PAGE)),
    ("7, *", "{%d}: {%d}, {%d}" % (FIND, TEXT, NEXT)),
    ("8 / 9", "{%d} / {%d}" % (ROTATE_LEFT, ROTATE_RIGHT)),
    ("Tab, Enter", "links"),
    ("F10", "help"),
]

# Per language: the headings (keys, pen, menus), the key phrases, the pen's
# gestures and the two kinds of device; "{c}" is the text of string-table
# column c (3 Bookmarks, 8 In, 9 Out, 12 Fit Width, 16 Full Screen, 28 Find,
# 53 Menu, 55 Select, 61 Tools, 83 Quick Zoom).
PHRASES = {
    "en": {
        "keys": "Keys", "pen": "Pen", "menus": "Menus",
        "soft": "left and right soft key: the menus {61} and {53}",
        "back": "Back: closes a dialog, a menu or the bookmarks",
        "scroll": "scroll the page", "screen": "scroll by a screen",
        "links": "the next link on the screen, follow it", "help": "this help",
        "drag": "Drag the page to move it.",
        "tap": "Tap a link to follow it.",
        "double": "Double-tap the page to leave {16}.",
        "quick": "After {83}, drag a rectangle to zoom into it.",
        "pocket": "On a Pocket PC the toolbar under the page holds {12}, {28}, the page number (type a number and press Enter) and {9} and {8}. The bar under the bookmarks shows or hides them; drag it to make them taller or shorter.",
        "phone": "On a Smartphone there is no toolbar and no pen: use the keys. {3} fills the screen with the bookmarks: {55} opens one, Back goes back to the page.",
    },
    "fr": {
        "keys": "Touches", "pen": "Stylet", "menus": "Menus",
        "soft": "touches programmables gauche et droite : les menus {61} et {53}",
        "back": "Retour : ferme une boîte de dialogue, un menu ou les signets",
        "scroll": "fait défiler la page", "screen": "fait défiler d'un écran",
        "links": "le lien suivant à l'écran, le suivre", "help": "cette aide",
        "drag": "Faites glisser la page pour la déplacer.",
        "tap": "Touchez un lien pour le suivre.",
        "double": "Touchez deux fois la page pour quitter {16}.",
        "quick": "Après {83}, tracez un rectangle pour l'agrandir.",
        "pocket": "Sur un Pocket PC, la barre d'outils sous la page contient {12}, {28}, le numéro de page (tapez un numéro puis Entrée), {9} et {8}. La barre sous les signets les affiche ou les masque ; faites-la glisser pour les agrandir ou les réduire.",
        "phone": "Sur un Smartphone, ni barre d'outils ni stylet : utilisez les touches. {3} remplit l'écran avec les signets : {55} en ouvre un, Retour revient à la page.",
    },
    "de": {
        "keys": "Tasten", "pen": "Stift", "menus": "Menüs",
        "soft": "linke und rechte Softkey-Taste: die Menüs {61} und {53}",
        "back": "Zurück: schließt einen Dialog, ein Menü oder die Lesezeichen",
        "scroll": "verschiebt die Seite", "screen": "blättert um einen Bildschirm",
        "links": "der nächste Link auf dem Bildschirm, ihm folgen", "help": "diese Hilfe",
        "drag": "Ziehen Sie die Seite, um sie zu verschieben.",
        "tap": "Tippen Sie auf einen Link, um ihm zu folgen.",
        "double": "Doppeltippen auf die Seite beendet {16}.",
        "quick": "Nach {83} ziehen Sie ein Rechteck auf, um es zu vergrößern.",
        "pocket": "Auf einem Pocket PC enthält die Symbolleiste unter der Seite {12}, {28}, die Seitenzahl (Zahl eingeben und Eingabe drücken) sowie {9} und {8}. Die Leiste unter den Lesezeichen blendet sie ein oder aus; ziehen Sie sie, um sie höher oder niedriger zu machen.",
        "phone": "Auf einem Smartphone gibt es keine Symbolleiste und keinen Stift: verwenden Sie die Tasten. {3} füllt den Bildschirm mit den Lesezeichen: {55} öffnet eines, Zurück kehrt zur Seite zurück.",
    },
    "es": {
        "keys": "Teclas", "pen": "Lápiz", "menus": "Menús",
        "soft": "teclas de función izquierda y derecha: los menús {61} y {53}",
        "back": "Atrás: cierra un cuadro de diálogo, un menú o los marcadores",
        "scroll": "desplaza la página", "screen": "desplaza una pantalla",
        "links": "el siguiente vínculo de la pantalla, seguirlo", "help": "esta ayuda",
        "drag": "Arrastre la página para moverla.",
        "tap": "Toque un vínculo para seguirlo.",
        "double": "Toque dos veces la página para salir de {16}.",
        "quick": "Después de {83}, trace un rectángulo para ampliarlo.",
        "pocket": "En un Pocket PC, la barra de herramientas bajo la página contiene {12}, {28}, el número de página (escriba un número y pulse Intro), {9} y {8}. La barra bajo los marcadores los muestra u oculta; arrástrela para hacerlos más altos o más bajos.",
        "phone": "En un Smartphone no hay barra de herramientas ni lápiz: use las teclas. {3} llena la pantalla con los marcadores: {55} abre uno y Atrás vuelve a la página.",
    },
    "it": {
        "keys": "Tasti", "pen": "Penna", "menus": "Menu",
        "soft": "tasti funzione sinistro e destro: i menu {61} e {53}",
        "back": "Indietro: chiude una finestra di dialogo, un menu o i segnalibri",
        "scroll": "scorre la pagina", "screen": "scorre di una schermata",
        "links": "il collegamento successivo sullo schermo, seguirlo", "help": "questa guida",
        "drag": "Trascina la pagina per spostarla.",
        "tap": "Tocca un collegamento per seguirlo.",
        "double": "Tocca due volte la pagina per uscire da {16}.",
        "quick": "Dopo {83}, traccia un rettangolo per ingrandirlo.",
        "pocket": "Su un Pocket PC la barra degli strumenti sotto la pagina contiene {12}, {28}, il numero di pagina (digita un numero e premi Invio), {9} e {8}. La barra sotto i segnalibri li mostra o li nasconde; trascinala per renderli più alti o più bassi.",
        "phone": "Su uno Smartphone non ci sono barra degli strumenti né penna: usa i tasti. {3} riempie lo schermo con i segnalibri: {55} ne apre uno, Indietro torna alla pagina.",
    },
    "pt-PT": {
        "keys": "Teclas", "pen": "Caneta", "menus": "Menus",
        "soft": "teclas de função esquerda e direita: os menus {61} e {53}",
        "back": "Retroceder: fecha uma caixa de diálogo, um menu ou os marcadores",
        "scroll": "desloca a página", "screen": "desloca um ecrã",
        "links": "a ligação seguinte no ecrã, segui-la", "help": "esta ajuda",
        "drag": "Arraste a página para a mover.",
        "tap": "Toque numa ligação para a seguir.",
        "double": "Toque duas vezes na página para sair de {16}.",
        "quick": "Depois de {83}, desenhe um retângulo para o ampliar.",
        "pocket": "Num Pocket PC, a barra de ferramentas sob a página contém {12}, {28}, o número da página (escreva um número e prima Enter), {9} e {8}. A barra sob os marcadores mostra-os ou oculta-os; arraste-a para os tornar mais altos ou mais baixos.",
        "phone": "Num Smartphone não há barra de ferramentas nem caneta: use as teclas. {3} enche o ecrã com os marcadores: {55} abre um, Retroceder volta à página.",
    },
    "pt-BR": {
        "keys": "Teclas", "pen": "Caneta", "menus": "Menus",
        "soft": "teclas de função esquerda e direita: os menus {61} e {53}",
        "back": "Voltar: fecha uma caixa de diálogo, um menu ou os favoritos",
        "scroll": "rola a página", "screen": "rola uma tela",
        "links": "o próximo link na tela, segui-lo", "help": "esta ajuda",
        "drag": "Arraste a página para movê-la.",
        "tap": "Toque em um link para segui-lo.",
        "double": "Toque duas vezes na página para sair de {16}.",
        "quick": "Depois de {83}, desenhe um retângulo para ampliá-lo.",
        "pocket": "Em um Pocket PC, a barra de ferramentas sob a página contém {12}, {28}, o número da página (digite um número e pressione Enter), {9} e {8}. A barra sob os favoritos mostra ou oculta os favoritos; arraste-a para deixá-los mais altos ou mais baixos.",
        "phone": "Em um Smartphone não há barra de ferramentas nem caneta: use as teclas. {3} preenche a tela com os favoritos: {55} abre um, Voltar retorna à página.",
    },
    "nl": {
        "keys": "Toetsen", "pen": "Pen", "menus": "Menu's",
        "soft": "linker- en rechterschermtoets: de menu's {61} en {53}",
        "back": "Terug: sluit een dialoogvenster, een menu of de bladwijzers",
        "scroll": "schuift de pagina", "screen": "schuift een scherm",
        "links": "de volgende koppeling op het scherm, deze volgen", "help": "deze Help",
        "drag": "Sleep de pagina om haar te verplaatsen.",
        "tap": "Tik op een koppeling om deze te volgen.",
        "double": "Dubbeltik op de pagina om {16} te verlaten.",
        "quick": "Sleep na {83} een rechthoek om daarop in te zoomen.",
        "pocket": "Op een Pocket PC bevat de werkbalk onder de pagina {12}, {28}, het paginanummer (typ een nummer en druk op Enter), {9} en {8}. De balk onder de bladwijzers toont of verbergt ze; sleep hem om ze hoger of lager te maken.",
        "phone": "Op een Smartphone is er geen werkbalk en geen pen: gebruik de toetsen. {3} vult het scherm met de bladwijzers: {55} opent er een, Terug gaat terug naar de pagina.",
    },
    "sv": {
        "keys": "Tangenter", "pen": "Penna", "menus": "Menyer",
        "soft": "vänster och höger funktionsknapp: menyerna {61} och {53}",
        "back": "Bakåt: stänger en dialogruta, en meny eller bokmärkena",
        "scroll": "rullar sidan", "screen": "rullar en skärm",
        "links": "nästa länk på skärmen, följ den", "help": "den här hjälpen",
        "drag": "Dra sidan för att flytta den.",
        "tap": "Tryck på en länk för att följa den.",
        "double": "Dubbeltryck på sidan för att lämna {16}.",
        "quick": "Efter {83} drar du en rektangel för att zooma in den.",
        "pocket": "På en Pocket PC innehåller verktygsfältet under sidan {12}, {28}, sidnumret (skriv ett nummer och tryck på Retur), {9} och {8}. Listen under bokmärkena visar eller döljer dem; dra den för att göra dem högre eller lägre.",
        "phone": "På en Smartphone finns inget verktygsfält och ingen penna: använd tangenterna. {3} fyller skärmen med bokmärkena: {55} öppnar ett, Bakåt går tillbaka till sidan.",
    },
    "da": {
        "keys": "Taster", "pen": "Pen", "menus": "Menuer",
        "soft": "venstre og højre funktionstast: menuerne {61} og {53}",
        "back": "Tilbage: lukker en dialogboks, en menu eller bogmærkerne",
        "scroll": "ruller siden", "screen": "ruller en skærm",
        "links": "det næste link på skærmen, følg det", "help": "denne hjælp",
        "drag": "Træk siden for at flytte den.",
        "tap": "Tryk på et link for at følge det.",
        "double": "Dobbelttryk på siden for at forlade {16}.",
        "quick": "Efter {83} trækker du et rektangel for at zoome ind på det.",
        "pocket": "På en Pocket PC indeholder værktøjslinjen under siden {12}, {28}, sidetallet (skriv et tal, og tryk på Enter), {9} og {8}. Bjælken under bogmærkerne viser eller skjuler dem; træk i den for at gøre dem højere eller lavere.",
        "phone": "På en Smartphone er der ingen værktøjslinje og ingen pen: brug tasterne. {3} fylder skærmen med bogmærkerne: {55} åbner et, Tilbage går tilbage til siden.",
    },
    "nb": {
        "keys": "Taster", "pen": "Penn", "menus": "Menyer",
        "soft": "venstre og høyre funksjonstast: menyene {61} og {53}",
        "back": "Tilbake: lukker en dialogboks, en meny eller bokmerkene",
        "scroll": "ruller siden", "screen": "ruller en skjerm",
        "links": "den neste koblingen på skjermen, følg den", "help": "denne hjelpen",
        "drag": "Dra siden for å flytte den.",
        "tap": "Trykk på en kobling for å følge den.",
        "double": "Dobbelttrykk på siden for å gå ut av {16}.",
        "quick": "Etter {83} drar du et rektangel for å zoome inn på det.",
        "pocket": "På en Pocket PC inneholder verktøylinjen under siden {12}, {28}, sidetallet (skriv et tall og trykk Enter), {9} og {8}. Linjen under bokmerkene viser eller skjuler dem; dra den for å gjøre dem høyere eller lavere.",
        "phone": "På en Smartphone er det ingen verktøylinje og ingen penn: bruk tastene. {3} fyller skjermen med bokmerkene: {55} åpner ett, Tilbake går tilbake til siden.",
    },
    "fi": {
        "keys": "Näppäimet", "pen": "Kynä", "menus": "Valikot",
        "soft": "vasen ja oikea valintanäppäin: valikot {61} ja {53}",
        "back": "Takaisin: sulkee valintaikkunan, valikon tai kirjanmerkit",
        "scroll": "vierittää sivua", "screen": "vierittää näytön verran",
        "links": "seuraava linkki näytöllä, sen seuraaminen", "help": "tämä ohje",
        "drag": "Siirrä sivua vetämällä.",
        "tap": "Seuraa linkkiä napauttamalla sitä.",
        "double": "Kaksoisnapauta sivua poistuaksesi tilasta {16}.",
        "quick": "Komennon {83} jälkeen vedä suorakulmio, niin se suurennetaan.",
        "pocket": "Pocket PC:ssä sivun alla olevassa työkalurivissä ovat {12}, {28}, sivunumero (kirjoita numero ja paina Enter), {9} ja {8}. Kirjanmerkkien alla oleva palkki näyttää tai piilottaa ne; vedä sitä muuttaaksesi niiden korkeutta.",
        "phone": "Smartphonessa ei ole työkaluriviä eikä kynää: käytä näppäimiä. {3} täyttää näytön kirjanmerkeillä: {55} avaa kirjanmerkin, Takaisin palaa sivulle.",
    },
    "tr": {
        "keys": "Tuşlar", "pen": "Kalem", "menus": "Menüler",
        "soft": "sol ve sağ yazılım tuşu: {61} ve {53} menüleri",
        "back": "Geri: bir iletişim kutusunu, bir menüyü veya yer işaretlerini kapatır",
        "scroll": "sayfayı kaydırır", "screen": "bir ekran kaydırır",
        "links": "ekrandaki sonraki bağlantı, onu izlemek", "help": "bu yardım",
        "drag": "Sayfayı taşımak için sürükleyin.",
        "tap": "Bir bağlantıyı izlemek için ona dokunun.",
        "double": "{16} modundan çıkmak için sayfaya iki kez dokunun.",
        "quick": "{83} sonrasında yakınlaştırmak için bir dikdörtgen çizin.",
        "pocket": "Pocket PC'de sayfanın altındaki araç çubuğunda {12}, {28}, sayfa numarası (bir sayı yazıp Enter'a basın), {9} ve {8} bulunur. Yer işaretlerinin altındaki çubuk onları gösterir veya gizler; onları uzatmak veya kısaltmak için çubuğu sürükleyin.",
        "phone": "Smartphone'da araç çubuğu ve kalem yoktur: tuşları kullanın. {3} ekranı yer işaretleriyle doldurur: {55} birini açar, Geri sayfaya döner.",
    },
    "hu": {
        "keys": "Billentyűk", "pen": "Toll", "menus": "Menük",
        "soft": "bal és jobb funkciógomb: a(z) {61} és a(z) {53} menü",
        "back": "Vissza: bezár egy párbeszédpanelt, egy menüt vagy a könyvjelzőket",
        "scroll": "görgeti az oldalt", "screen": "egy képernyőnyit görget",
        "links": "a képernyő következő hivatkozása, követése", "help": "ez a súgó",
        "drag": "Az oldal húzásával mozgathatja azt.",
        "tap": "Egy hivatkozásra koppintva követheti azt.",
        "double": "Az oldalra duplán koppintva kiléphet innen: {16}.",
        "quick": "A(z) {83} után húzzon egy téglalapot a nagyításához.",
        "pocket": "Pocket PC-n az oldal alatti eszköztáron található: {12}, {28}, az oldalszám (írjon be egy számot, és nyomja meg az Entert), {9} és {8}. A könyvjelzők alatti sáv megjeleníti vagy elrejti őket; húzásával magasabbra vagy alacsonyabbra állíthatja őket.",
        "phone": "Smartphone-on nincs eszköztár és toll: használja a billentyűket. {3}: a könyvjelzők kitöltik a képernyőt; {55} megnyit egyet, a Vissza visszatér az oldalhoz.",
    },
    "cs": {
        "keys": "Klávesy", "pen": "Pero", "menus": "Nabídky",
        "soft": "levá a pravá kontextová klávesa: nabídky {61} a {53}",
        "back": "Zpět: zavře dialog, nabídku nebo záložky",
        "scroll": "posouvá stránku", "screen": "posune o obrazovku",
        "links": "další odkaz na obrazovce, jeho otevření", "help": "tato nápověda",
        "drag": "Tažením stránku posunete.",
        "tap": "Klepnutím na odkaz jej otevřete.",
        "double": "Poklepáním na stránku ukončíte {16}.",
        "quick": "Po příkazu {83} táhněte obdélník, který se zvětší.",
        "pocket": "Na zařízení Pocket PC obsahuje panel nástrojů pod stránkou {12}, {28}, číslo stránky (zadejte číslo a stiskněte Enter), {9} a {8}. Pruh pod záložkami je zobrazí nebo skryje; tažením jej nastavíte jejich výšku.",
        "phone": "Na zařízení Smartphone není panel nástrojů ani pero: používejte klávesy. {3} vyplní obrazovku záložkami: {55} jednu otevře, Zpět se vrátí na stránku.",
    },
    "sk": {
        "keys": "Klávesy", "pen": "Pero", "menus": "Ponuky",
        "soft": "ľavý a pravý kontextový kláves: ponuky {61} a {53}",
        "back": "Späť: zatvorí dialóg, ponuku alebo záložky",
        "scroll": "posúva stranu", "screen": "posunie o obrazovku",
        "links": "ďalšie prepojenie na obrazovke, jeho otvorenie", "help": "tento pomocník",
        "drag": "Ťahaním stranu posuniete.",
        "tap": "Ťuknutím na prepojenie ho otvoríte.",
        "double": "Dvojitým ťuknutím na stranu ukončíte {16}.",
        "quick": "Po príkaze {83} ťahajte obdĺžnik, ktorý sa zväčší.",
        "pocket": "Na zariadení Pocket PC obsahuje panel nástrojov pod stranou {12}, {28}, číslo strany (zadajte číslo a stlačte Enter), {9} a {8}. Pruh pod záložkami ich zobrazí alebo skryje; ťahaním nastavíte ich výšku.",
        "phone": "Na zariadení Smartphone nie je panel nástrojov ani pero: používajte klávesy. {3} vyplní obrazovku záložkami: {55} jednu otvorí, Späť sa vráti na stranu.",
    },
    "pl": {
        "keys": "Klawisze", "pen": "Rysik", "menus": "Menu",
        "soft": "lewy i prawy klawisz programowy: menu {61} i {53}",
        "back": "Wstecz: zamyka okno dialogowe, menu lub zakładki",
        "scroll": "przewija stronę", "screen": "przewija o ekran",
        "links": "następne łącze na ekranie, przejście do niego", "help": "ta pomoc",
        "drag": "Przeciągnij stronę, aby ją przesunąć.",
        "tap": "Naciśnij łącze, aby do niego przejść.",
        "double": "Naciśnij dwukrotnie stronę, aby opuścić {16}.",
        "quick": "Po poleceniu {83} zaznacz prostokąt, aby go powiększyć.",
        "pocket": "Na urządzeniu Pocket PC pasek narzędzi pod stroną zawiera {12}, {28}, numer strony (wpisz numer i naciśnij Enter), {9} i {8}. Pasek pod zakładkami pokazuje je lub ukrywa; przeciągnij go, aby je wydłużyć lub skrócić.",
        "phone": "Na urządzeniu Smartphone nie ma paska narzędzi ani rysika: używaj klawiszy. {3} wypełnia ekran zakładkami: {55} otwiera jedną, Wstecz wraca do strony.",
    },
    "ro": {
        "keys": "Taste", "pen": "Creion", "menus": "Meniuri",
        "soft": "tastele soft stânga și dreapta: meniurile {61} și {53}",
        "back": "Înapoi: închide o casetă de dialog, un meniu sau marcajele",
        "scroll": "derulează pagina", "screen": "derulează un ecran",
        "links": "legătura următoare de pe ecran, urmarea ei", "help": "acest ajutor",
        "drag": "Glisați pagina pentru a o muta.",
        "tap": "Atingeți o legătură pentru a o urma.",
        "double": "Atingeți de două ori pagina pentru a ieși din {16}.",
        "quick": "După {83}, trasați un dreptunghi pentru a-l mări.",
        "pocket": "Pe un Pocket PC, bara de instrumente de sub pagină conține {12}, {28}, numărul paginii (tastați un număr și apăsați Enter), {9} și {8}. Bara de sub marcaje le afișează sau le ascunde; glisați-o pentru a le face mai înalte sau mai scurte.",
        "phone": "Pe un Smartphone nu există bară de instrumente și nici creion: folosiți tastele. {3} umple ecranul cu marcajele: {55} deschide unul, Înapoi revine la pagină.",
    },
    "el": {
        "keys": "Πλήκτρα", "pen": "Γραφίδα", "menus": "Μενού",
        "soft": "αριστερό και δεξί πλήκτρο λογισμικού: τα μενού {61} και {53}",
        "back": "Πίσω: κλείνει ένα παράθυρο διαλόγου, ένα μενού ή τους σελιδοδείκτες",
        "scroll": "κύλιση της σελίδας", "screen": "κύλιση κατά μία οθόνη",
        "links": "η επόμενη σύνδεση στην οθόνη, μετάβαση σε αυτήν", "help": "αυτή η βοήθεια",
        "drag": "Σύρετε τη σελίδα για να τη μετακινήσετε.",
        "tap": "Πατήστε μια σύνδεση για να μεταβείτε σε αυτήν.",
        "double": "Πατήστε δύο φορές τη σελίδα για έξοδο από {16}.",
        "quick": "Μετά το {83}, σύρετε ένα ορθογώνιο για να το μεγεθύνετε.",
        "pocket": "Σε Pocket PC, η γραμμή εργαλείων κάτω από τη σελίδα περιέχει {12}, {28}, τον αριθμό σελίδας (πληκτρολογήστε έναν αριθμό και πατήστε Enter), {9} και {8}. Η γραμμή κάτω από τους σελιδοδείκτες τους εμφανίζει ή τους αποκρύπτει· σύρετέ τη για να αλλάξετε το ύψος τους.",
        "phone": "Σε Smartphone δεν υπάρχει γραμμή εργαλείων ούτε γραφίδα: χρησιμοποιήστε τα πλήκτρα. {3}: οι σελιδοδείκτες γεμίζουν την οθόνη· {55} ανοίγει έναν, Πίσω επιστρέφει στη σελίδα.",
    },
    "ru": {
        "keys": "Клавиши", "pen": "Стилус", "menus": "Меню",
        "soft": "левая и правая программные клавиши: меню «{61}» и «{53}»",
        "back": "Назад: закрывает диалог, меню или закладки",
        "scroll": "прокрутка страницы", "screen": "прокрутка на экран",
        "links": "следующая ссылка на экране, переход по ней", "help": "эта справка",
        "drag": "Перетащите страницу, чтобы сдвинуть её.",
        "tap": "Коснитесь ссылки, чтобы перейти по ней.",
        "double": "Дважды коснитесь страницы, чтобы выйти из режима «{16}».",
        "quick": "После команды «{83}» обведите прямоугольник, чтобы увеличить его.",
        "pocket": "На Pocket PC панель инструментов под страницей содержит «{12}», «{28}», номер страницы (введите число и нажмите Enter), «{9}» и «{8}». Полоса под закладками показывает или скрывает их; перетащите её, чтобы изменить их высоту.",
        "phone": "На Smartphone нет панели инструментов и стилуса: пользуйтесь клавишами. «{3}» заполняет экран закладками: «{55}» открывает закладку, «Назад» возвращает к странице.",
    },
    "ja": {
        "keys": "キー", "pen": "ペン", "menus": "メニュー",
        "soft": "左右のソフトキー: [{61}] と [{53}] メニュー",
        "back": "戻る: ダイアログ、メニュー、またはブックマークを閉じます",
        "scroll": "ページをスクロール", "screen": "1 画面分スクロール",
        "links": "画面上の次のリンク、リンク先へ移動", "help": "このヘルプ",
        "drag": "ページをドラッグして移動します。",
        "tap": "リンクをタップしてリンク先へ移動します。",
        "double": "ページをダブルタップすると [{16}] を終了します。",
        "quick": "[{83}] の後、四角形をドラッグするとその部分を拡大します。",
        "pocket": "Pocket PC では、ページの下のツールバーに [{12}]、[{28}]、ページ番号 (番号を入力して Enter キー)、[{9}]、[{8}] があります。ブックマークの下のバーでブックマークを表示または非表示にし、バーをドラッグして高さを変えます。",
        "phone": "Smartphone にはツールバーもペンもありません。キーを使います。[{3}] でブックマークが画面全体に表示され、[{55}] で開き、[戻る] でページに戻ります。",
    },
    "zh-CN": {
        "keys": "按键", "pen": "触笔", "menus": "菜单",
        "soft": "左、右软键：“{61}”和“{53}”菜单",
        "back": "返回：关闭对话框、菜单或书签",
        "scroll": "滚动页面", "screen": "滚动一屏",
        "links": "屏幕上的下一个链接，跳转到该链接", "help": "本帮助",
        "drag": "拖动页面可移动页面。",
        "tap": "点击链接可跳转。",
        "double": "双击页面可退出“{16}”。",
        "quick": "选择“{83}”后，拖出一个矩形即可放大该区域。",
        "pocket": "在 Pocket PC 上，页面下方的工具栏包含“{12}”、“{28}”、页码（输入数字后按 Enter）、“{9}”和“{8}”。书签下方的横条可显示或隐藏书签；拖动横条可调整书签的高度。",
        "phone": "Smartphone 没有工具栏和触笔：请使用按键。“{3}”使书签占满屏幕：“{55}”打开书签，“返回”回到页面。",
    },
    "zh-TW": {
        "keys": "按鍵", "pen": "觸控筆", "menus": "功能表",
        "soft": "左、右螢幕按鍵：「{61}」和「{53}」功能表",
        "back": "返回：關閉對話方塊、功能表或書籤",
        "scroll": "捲動頁面", "screen": "捲動一個畫面",
        "links": "畫面上的下一個連結，前往該連結", "help": "本說明",
        "drag": "拖曳頁面即可移動頁面。",
        "tap": "點選連結即可前往。",
        "double": "點兩下頁面即可結束「{16}」。",
        "quick": "選擇「{83}」後，拖曳出一個矩形即可放大該區域。",
        "pocket": "在 Pocket PC 上，頁面下方的工具列包含「{12}」、「{28}」、頁碼（輸入數字後按 Enter）、「{9}」和「{8}」。書籤下方的橫條可顯示或隱藏書籤；拖曳橫條可調整書籤的高度。",
        "phone": "Smartphone 沒有工具列和觸控筆：請使用按鍵。「{3}」讓書籤佔滿畫面：「{55}」開啟書籤，「返回」回到頁面。",
    },
    "ko": {
        "keys": "키", "pen": "스타일러스", "menus": "메뉴",
        "soft": "왼쪽 및 오른쪽 소프트 키: [{61}] 및 [{53}] 메뉴",
        "back": "뒤로: 대화 상자, 메뉴 또는 책갈피를 닫습니다",
        "scroll": "페이지 스크롤", "screen": "한 화면씩 스크롤",
        "links": "화면의 다음 링크, 링크로 이동", "help": "이 도움말",
        "drag": "페이지를 끌어서 이동합니다.",
        "tap": "링크를 눌러 링크로 이동합니다.",
        "double": "페이지를 두 번 누르면 [{16}]을(를) 종료합니다.",
        "quick": "[{83}] 다음에 사각형을 끌면 그 부분을 확대합니다.",
        "pocket": "Pocket PC에서는 페이지 아래 도구 모음에 [{12}], [{28}], 페이지 번호(번호를 입력하고 Enter 키), [{9}], [{8}]이(가) 있습니다. 책갈피 아래의 막대로 책갈피를 표시하거나 숨기고, 막대를 끌어 높이를 바꿉니다.",
        "phone": "Smartphone에는 도구 모음과 스타일러스가 없으므로 키를 사용합니다. [{3}]을(를) 누르면 책갈피가 화면을 채우며, [{55}]로 열고 [뒤로]로 페이지에 돌아갑니다.",
    },
    "ar": {
        "keys": "المفاتيح", "pen": "القلم", "menus": "القوائم",
        "soft": "المفتاحان البرمجيان الأيسر والأيمن: القائمتان {61} و{53}",
        "back": "رجوع: يغلق مربع حوار أو قائمة أو الإشارات المرجعية",
        "scroll": "تمرير الصفحة", "screen": "التمرير بمقدار شاشة",
        "links": "الارتباط التالي على الشاشة، واتباعه", "help": "هذه التعليمات",
        "drag": "اسحب الصفحة لتحريكها.",
        "tap": "اضغط على ارتباط لاتباعه.",
        "double": "اضغط على الصفحة مرتين للخروج من {16}.",
        "quick": "بعد {83}، اسحب مستطيلاً لتكبيره.",
        "pocket": "على جهاز Pocket PC يحتوي شريط الأدوات أسفل الصفحة على {12} و{28} ورقم الصفحة (اكتب رقماً واضغط Enter) و{9} و{8}. الشريط أسفل الإشارات المرجعية يُظهرها أو يُخفيها؛ اسحبه لتغيير ارتفاعها.",
        "phone": "على جهاز Smartphone لا يوجد شريط أدوات ولا قلم: استخدم المفاتيح. {3} تملأ الشاشة بالإشارات المرجعية: {55} يفتح إحداها، ورجوع يعود إلى الصفحة.",
    },
}
# Hong Kong shares Taiwan's texts.
PHRASES["zh-HK"] = PHRASES["zh-TW"]


def read_row(name):
    texts = {}
    with open(os.path.join(STRINGS, name + ".txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            index, _, text = line.partition("\t")
            texts[int(index)] = text.replace("\\t", " ").replace("\\\\", "\\")
    return texts


def fill(template, texts):
    """A phrase with each "{c}" replaced by the text of string-table column c."""
    out, at = [], 0
    while True:
        start = template.find("{", at)
        if start < 0:
            out.append(template[at:])
            return "".join(out)
        end = template.index("}", start)
        out.append(template[at:start])
        out.append(texts[int(template[start + 1:end])])
        at = end + 1


def page(row, lang, intro):
    t = read_row(row)
    words = PHRASES[row]
    direction = ' dir="rtl"' if lang == "ar" else ""
    out = ["<!DOCTYPE html>", '<html lang="%s"%s>' % (lang, direction), "<head>", '<meta charset="utf-8">',
           "<title>%s</title>" % PRODUCT, "</head>", "<body>",
           "<h1>%s: %s</h1>" % (PRODUCT, html.escape(t[PURPOSE])), "<p>%s</p>" % html.escape(intro)]
    out.append("<h2>%s</h2>" % html.escape(words["menus"]))
    for heading, items in GROUPS:
        if heading is not None:
            out.append("<h3>%s</h3>" % html.escape(t[heading]))
        out.append("<ul>")
        out.extend("<li>%s</li>" % html.escape(t[i]) for i in items)
        out.append("</ul>")
    out.append("<h2>%s</h2>" % html.escape(words["keys"]))
    out.append("<table>")
    for keys, does in KEYS:
        text = fill(words.get(does, does), t)
        out.append('<tr><td class="key">%s</td><td>%s</td></tr>' % (html.escape(keys), html.escape(text)))
    out.append("</table>")
    out.append("<h2>%s</h2>" % html.escape(words["pen"]))
    out.append("<ul>")
    out.extend("<li>%s</li>" % html.escape(fill(words[name], t)) for name in ("drag", "tap", "double", "quick"))
    out.append("</ul>")
    out.append("<h2>Pocket PC</h2>")
    out.append("<p>%s</p>" % html.escape(fill(words["pocket"], t)))
    out.append("<h2>Smartphone</h2>")
    out.append("<p>%s</p>" % html.escape(fill(words["phone"], t)))
    out += ["</body>", "</html>", ""]
    return "\n".join(out)


def main():
    for row, langid, lang, intro in ROWS:
        with open(os.path.join(HERE, "KVTD%04x.htm" % langid), "w", encoding="utf-8") as f:
            f.write(page(row, lang, intro))


if __name__ == "__main__":
    main()
