<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>FailureWords</name>
    <message>
        <source>wrong password</source>
        <translation>falsches Passwort</translation>
    </message>
    <message>
        <source>damaged locked file</source>
        <translation>beschädigte gesperrte Datei</translation>
    </message>
    <message>
        <source>damaged folder container</source>
        <translation>beschädigter Ordner-Container</translation>
    </message>
    <message>
        <source>the name already exists</source>
        <translation>der Name ist bereits vorhanden</translation>
    </message>
    <message>
        <source>no such file or folder</source>
        <translation>keine solche Datei und kein solcher Ordner</translation>
    </message>
    <message>
        <source>not a regular file or folder</source>
        <translation>keine normale Datei und kein Ordner</translation>
    </message>
    <message>
        <source>the folder holds a link or special file, so it was not packed</source>
        <translation>der Ordner enthält eine Verknüpfung oder Spezialdatei und wurde daher nicht gepackt</translation>
    </message>
    <message>
        <source>a subfolder is still present, so the folder was not packed</source>
        <translation>ein Unterordner ist noch vorhanden, daher wurde der Ordner nicht gepackt</translation>
    </message>
    <message>
        <source>another running operation is writing in this folder</source>
        <translation>ein anderer laufender Vorgang schreibt in diesen Ordner</translation>
    </message>
    <message>
        <source>a file of 4 GiB or more cannot go into a folder container</source>
        <translation>eine Datei ab 4 GiB kann nicht in einen Ordner-Container</translation>
    </message>
    <message>
        <source>the name is not valid UTF-8</source>
        <translation>der Name ist kein gültiges UTF-8</translation>
    </message>
    <message>
        <source>the name is longer than the file system allows</source>
        <translation>der Name ist länger, als das Dateisystem erlaubt</translation>
    </message>
    <message>
        <source>the folder tree is too deep to unpack here: its paths would be too long</source>
        <translation>der Ordnerbaum ist zu tief, um ihn hier zu entpacken: seine Pfade wären zu lang</translation>
    </message>
    <message>
        <source>a file-system root cannot be locked</source>
        <translation>die Wurzel eines Dateisystems kann nicht gesperrt werden</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>no space left on the disk</source>
        <translation>kein Platz mehr auf dem Datenträger</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>Ein-/Ausgabefehler</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>could not be overwritten, so nothing was deleted</source>
        <translation>konnte nicht überschrieben werden, daher wurde nichts gelöscht</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>nicht genug Arbeitsspeicher</translation>
    </message>
    <message>
        <source>file-system error</source>
        <translation>Dateisystemfehler</translation>
    </message>
    <message>
        <source>system error</source>
        <translation>Systemfehler</translation>
    </message>
    <message>
        <source>invalid argument</source>
        <translation>ungültiges Argument</translation>
    </message>
    <message>
        <source>no password was given</source>
        <translation>es wurde kein Passwort angegeben</translation>
    </message>
    <message>
        <source>no file to read was named</source>
        <translation>es wurde keine zu lesende Datei genannt</translation>
    </message>
    <message>
        <source>no file to write was named</source>
        <translation>es wurde keine zu schreibende Datei genannt</translation>
    </message>
    <message>
        <source>not a locked file</source>
        <translation>keine gesperrte Datei</translation>
    </message>
    <message>
        <source>changed while it was being worked on; both kept</source>
        <translation>wurde während der Bearbeitung geändert; beide bleiben erhalten</translation>
    </message>
    <message>
        <source>has another name: its content would stay readable there</source>
        <translation>hat einen weiteren Namen: Dort bliebe der Inhalt lesbar</translation>
    </message>
    <message>
        <source>in use by another run</source>
        <translation>wird gerade von einem anderen Vorgang verwendet</translation>
    </message>
    <message>
        <source>not unlocked: the name does not end in .mirolvanta; rename it to unlock it</source>
        <translation>nicht entsperrt: Der Name endet nicht auf .mirolvanta; benennen Sie die Datei um, um sie zu entsperren</translation>
    </message>
    <message>
        <source>the new copy did not read back correctly; the original is kept</source>
        <translation>die neue Kopie ließ sich nicht richtig zurücklesen; das Original bleibt erhalten</translation>
    </message>
</context>
<context>
    <name>FolderBrowser</name>
    <message>
        <source>This file is locked. Click Unlock to open the file.</source>
        <translation>Diese Datei ist gesperrt. Klicken Sie auf „Entsperren“, um die Datei zu öffnen.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>%1 locked.</source>
        <translation>%1 gesperrt.</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 items locked; the others are unchanged.</source>
        <translation>Abgebrochen: %1 von %2 Elementen gesperrt; die übrigen sind unverändert.</translation>
    </message>
    <message>
        <source>%1 could not be locked</source>
        <translation>%1 nicht gesperrt</translation>
    </message>
    <message>
        <source>%1 unlocked.</source>
        <translation>%1 entsperrt.</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 items unlocked; the others are unchanged.</source>
        <translation>Abgebrochen: %1 von %2 Elementen entsperrt; die übrigen sind unverändert.</translation>
    </message>
    <message>
        <source>%1 could not be unlocked</source>
        <translation>%1 nicht entsperrt</translation>
    </message>
    <message>
        <source>%1 shredded.</source>
        <translation>%1 geschreddert.</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 items shredded; the others are unchanged.</source>
        <translation>Abgebrochen: %1 von %2 Elementen geschreddert; die übrigen sind unverändert.</translation>
    </message>
    <message>
        <source>%1 could not be shredded</source>
        <translation>%1 nicht geschreddert</translation>
    </message>
    <message>
        <source>1 item</source>
        <translation>1 Element</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 Elemente</translation>
    </message>
    <message>
        <source>Cancelled: the item was not locked; it is unchanged.</source>
        <translation>Abgebrochen: Das Element wurde nicht gesperrt; es ist unverändert.</translation>
    </message>
    <message>
        <source>Cancelled: the item was not unlocked; it is unchanged.</source>
        <translation>Abgebrochen: Das Element wurde nicht entsperrt; es ist unverändert.</translation>
    </message>
    <message>
        <source>Cancelled: the item was not shredded; it is unchanged.</source>
        <translation>Abgebrochen: Das Element wurde nicht geschreddert; es ist unverändert.</translation>
    </message>
</context>
<context>
    <name>PasswordGate</name>
    <message>
        <source>Mirolvanta</source>
        <translation>Mirolvanta</translation>
    </message>
    <message>
        <source>The settings file %1 cannot be read, so your password cannot be checked.

Restore the file from a backup and start Mirolvanta again, or run the set-up again now: the damaged file is kept beside it.</source>
        <translation>Die Einstellungsdatei %1 kann nicht gelesen werden, daher kann Ihr Kennwort nicht geprüft werden.

Stellen Sie die Datei aus einer Sicherung wieder her und starten Sie Mirolvanta erneut, oder richten Sie Mirolvanta jetzt neu ein: Die beschädigte Datei bleibt daneben erhalten.</translation>
    </message>
    <message>
        <source>Run the Set-Up Again</source>
        <translation>Neu einrichten</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>PasswordPrompt</name>
    <message>
        <source>Please enter your password to continue.</source>
        <translation>Bitte geben Sie Ihr Passwort ein, um fortzufahren.</translation>
    </message>
    <message>
        <source>The password you entered is incorrect. Please try again or click I Forgot My Password to reset your password.</source>
        <translation>Das eingegebene Passwort ist falsch. Bitte versuchen Sie es erneut, oder klicken Sie auf „Ich habe mein Passwort vergessen“, um Ihr Passwort zurückzusetzen.</translation>
    </message>
</context>
<context>
    <name>QMessageBox</name>
    <message>
        <source>... and %1 more</source>
        <translation>... und %1 weitere</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Files you locked with the forgotten password open only with it: a reset cannot change them. If you ever remember it, Unlock will ask for it, and they can be moved to your new password.</source>
        <translation>Dateien, die Sie mit dem vergessenen Passwort gesperrt haben, lassen sich nur mit diesem öffnen: Das Zurücksetzen kann daran nichts ändern. Fällt es Ihnen wieder ein, fragt „Entsperren“ danach, und die Dateien lassen sich auf Ihr neues Passwort umstellen.</translation>
    </message>
    <message>
        <source>Not Saved</source>
        <translation>Nicht gespeichert</translation>
    </message>
    <message>
        <source>Your settings could not be saved, so nothing was changed.</source>
        <translation>Ihre Einstellungen konnten nicht gespeichert werden; es wurde nichts geändert.</translation>
    </message>
</context>
<context>
    <name>StrengthMeter</name>
    <message>
        <source>weak</source>
        <translation>schwach</translation>
    </message>
    <message>
        <source>medium</source>
        <translation>mittel</translation>
    </message>
    <message>
        <source>strong</source>
        <translation>stark</translation>
    </message>
</context>
<context>
    <name>VerificationSummary</name>
    <message>
        <source>%1 intact</source>
        <translation>%1 intakt</translation>
    </message>
    <message>
        <source>%1 intact under an earlier password</source>
        <translation>%1 intakt mit einem früheren Passwort</translation>
    </message>
    <message>
        <source>%1 damaged</source>
        <translation>%1 beschädigt</translation>
    </message>
    <message>
        <source>%1 locked with another password</source>
        <translation>%1 mit einem anderen Passwort gesperrt</translation>
    </message>
    <message>
        <source>%1 not locked</source>
        <translation>%1 nicht gesperrt</translation>
    </message>
    <message>
        <source>%1 could not be checked</source>
        <translation>%1 nicht prüfbar</translation>
    </message>
    <message>
        <source>1 locked item</source>
        <translation>1 gesperrtes Element</translation>
    </message>
    <message>
        <source>%1 locked items</source>
        <translation>%1 gesperrte Elemente</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Cancelled after %1: %2.</source>
        <translation>Abgebrochen nach %1: %2.</translation>
    </message>
    <message>
        <source>No locked file or container was found.</source>
        <translation>Keine gesperrte Datei und kein Container gefunden.</translation>
    </message>
    <message>
        <source>%1 checked: all intact.</source>
        <translation>%1 geprüft: alles intakt.</translation>
    </message>
    <message>
        <source>%1 checked: %2.</source>
        <translation>%1 geprüft: %2.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>mirolvanta: the running Mirolvanta did not take the request; quit it and try again.
</source>
        <translation>mirolvanta: Das laufende Mirolvanta hat die Anfrage nicht angenommen; beenden Sie es und versuchen Sie es erneut.
</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::ChangePasswordDialog</name>
    <message>
        <source>Change Password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Enter and confirm your new password below, then click OK.</source>
        <translation>Geben Sie unten Ihr neues Passwort ein, bestätigen Sie es und klicken Sie dann auf OK.</translation>
    </message>
    <message>
        <source>New Password:</source>
        <translation>Neues Passwort:</translation>
    </message>
    <message>
        <source>Confirm Password:</source>
        <translation>Passwort bestätigen:</translation>
    </message>
    <message>
        <source>Password strength:</source>
        <translation>Passwortstärke:</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>The password every later command will use</source>
        <translation>Das Passwort, das alle folgenden Befehle verwenden</translation>
    </message>
    <message>
        <source>Confirm Password</source>
        <translation>Passwort bestätigen</translation>
    </message>
    <message>
        <source>The new password again, to make sure it was typed as meant</source>
        <translation>Das neue Passwort noch einmal, um sicherzugehen, dass es richtig eingegeben wurde</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::FileListModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::FolderBrowser</name>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>The folder whose items the list beside shows</source>
        <translation>Der Ordner, dessen Inhalt die Liste daneben zeigt</translation>
    </message>
    <message>
        <source>Items</source>
        <translation>Elemente</translation>
    </message>
    <message>
        <source>The files and folders in the chosen folder; select them to lock, unlock or shred them</source>
        <translation>Die Dateien und Ordner im gewählten Ordner; wählen Sie sie aus, um sie zu sperren, zu entsperren oder zu schreddern</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Schreibtisch</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Persönlicher Ordner</translation>
    </message>
    <message>
        <source>File System</source>
        <translation>Dateisystem</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::ForgotAnswersPage</name>
    <message>
        <source>Forgot Password</source>
        <translation>Passwort vergessen</translation>
    </message>
    <message>
        <source>To reset your password, you must enter the correct answer to all 3 challenge questions you created when first installing Mirolvanta.</source>
        <translation>Um Ihr Passwort zurückzusetzen, müssen Sie alle 3 Sicherheitsfragen richtig beantworten, die Sie bei der ersten Einrichtung von Mirolvanta festgelegt haben.</translation>
    </message>
    <message>
        <source>Answer %1</source>
        <translation>Antwort %1</translation>
    </message>
    <message>
        <source>Your answer to the question above</source>
        <translation>Ihre Antwort auf die Frage darüber</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::ForgotPasswordWizard</name>
    <message>
        <source>Forgot Password</source>
        <translation>Passwort vergessen</translation>
    </message>
    <message>
        <source>Correct answers! Enter a new password below.</source>
        <translation>Die Antworten sind richtig! Geben Sie unten ein neues Passwort ein.</translation>
    </message>
    <message>
        <source>Congratulations You have successfully created a new password.</source>
        <translation>Herzlichen Glückwunsch! Sie haben erfolgreich ein neues Passwort festgelegt.</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Quit the application; prompts to save documents</source>
        <translation>Beendet das Programm; fragt, ob Dokumente gespeichert werden sollen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Lock	Ctrl+L</source>
        <translation>&amp;Sperren	Strg+L</translation>
    </message>
    <message>
        <source>Lock Selected Files.</source>
        <translation>Ausgewählte Dateien sperren.</translation>
    </message>
    <message>
        <source>&amp;Unlock	Ctrl+U</source>
        <translation>&amp;Entsperren	Strg+U</translation>
    </message>
    <message>
        <source>Unlock Selected Files.</source>
        <translation>Ausgewählte Dateien entsperren.</translation>
    </message>
    <message>
        <source>Sh&amp;red	Ctrl+R</source>
        <translation>Sch&amp;reddern	Strg+R</translation>
    </message>
    <message>
        <source>Shred Selected Files.</source>
        <translation>Ausgewählte Dateien schreddern.</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>&amp;Statusleiste</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Statusleiste ein- oder ausblenden</translation>
    </message>
    <message>
        <source>&amp;Tips Panel</source>
        <translation>&amp;Tipp-Bereich</translation>
    </message>
    <message>
        <source>Display or hide Did You Know panel with useful tips</source>
        <translation>Den Bereich „Schon gewusst?“ mit nützlichen Tipps ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Lar&amp;ge Icons</source>
        <translation>&amp;Große Symbole</translation>
    </message>
    <message>
        <source>Displays items using large icons</source>
        <translation>Zeigt die Elemente mit großen Symbolen an</translation>
    </message>
    <message>
        <source>S&amp;mall Icons</source>
        <translation>&amp;Kleine Symbole</translation>
    </message>
    <message>
        <source>Displays items using small icons</source>
        <translation>Zeigt die Elemente mit kleinen Symbolen an</translation>
    </message>
    <message>
        <source>&amp;List</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>Displays items in a list</source>
        <translation>Zeigt die Elemente in einer Liste an</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>Displays information about each item</source>
        <translation>Zeigt Informationen zu jedem Element an</translation>
    </message>
    <message>
        <source>Sort by column %1</source>
        <translation>Nach Spalte %1 sortieren</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Change Password</source>
        <translation>&amp;Passwort ändern</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Feedback</source>
        <translation>&amp;Feedback</translation>
    </message>
    <message>
        <source>&amp;Product Info</source>
        <translation>&amp;Produktinformationen</translation>
    </message>
    <message>
        <source>&amp;Company Info</source>
        <translation>&amp;Unternehmensinformationen</translation>
    </message>
    <message>
        <source>Get &amp;Support Now</source>
        <translation>&amp;Support erhalten</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber Mirolvanta</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Refresh the content of the current view</source>
        <translation>Den Inhalt der aktuellen Ansicht aktualisieren</translation>
    </message>
    <message>
        <source>Video Tutorials</source>
        <translation>Video-Anleitungen</translation>
    </message>
    <message>
        <source>Open Mirolvanta</source>
        <translation>Mirolvanta öffnen</translation>
    </message>
    <message>
        <source>Go to Mirolvanta Web Site</source>
        <translation>Zur Mirolvanta-Website</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>Neues Fenster</translation>
    </message>
    <message>
        <source>Hand-over</source>
        <translation>Übergabe</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>Opens the feedback page in the web browser</source>
        <translation>Öffnet die Feedback-Seite im Webbrowser</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>  Lock Selected File</source>
        <translation>  Datei sperren</translation>
    </message>
    <message>
        <source>Lock selected file and encrypt its content</source>
        <translation>Ausgewählte Datei sperren und ihren Inhalt verschlüsseln</translation>
    </message>
    <message>
        <source>  Unlock Selected File</source>
        <translation>  Datei entsperren</translation>
    </message>
    <message>
        <source>Unlock selected file and decrypt its content</source>
        <translation>Ausgewählte Datei entsperren und ihren Inhalt entschlüsseln</translation>
    </message>
    <message>
        <source>  Shred Selected File</source>
        <translation>  Datei schreddern</translation>
    </message>
    <message>
        <source>Shred selected file and completely destroy its content</source>
        <translation>Ausgewählte Datei schreddern und ihren Inhalt vollständig vernichten</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Right-click to open Mirolvanta menu</source>
        <translation>Rechtsklick öffnet das Mirolvanta-Menü</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>Shred</source>
        <translation>Schreddern</translation>
    </message>
    <message>
        <source>Change Password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; will be shredded.</source>
        <translation>„%1“ wird geschreddert.</translation>
    </message>
    <message>
        <source>%1 items will be shredded: %2 and %3 more.</source>
        <translation>%1 Elemente werden geschreddert: %2 und %3 weitere.</translation>
    </message>
    <message>
        <source>%1 items will be shredded: %2.</source>
        <translation>%1 Elemente werden geschreddert: %2.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Do you really want to shred the file?</source>
        <translation>Möchten Sie die Datei wirklich schreddern?</translation>
    </message>
    <message>
        <source>More than %1 files will be locked.</source>
        <translation>Mehr als %1 Dateien werden gesperrt.</translation>
    </message>
    <message>
        <source>%1 files will be locked.</source>
        <translation>%1 Dateien werden gesperrt.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Your password has been changed.</source>
        <translation>Ihr Passwort wurde geändert.</translation>
    </message>
    <message>
        <source>1 file moved to your new password.</source>
        <translation>1 Datei wurde auf Ihr neues Passwort umgestellt.</translation>
    </message>
    <message>
        <source>%1 files moved to your new password.</source>
        <translation>%1 Dateien wurden auf Ihr neues Passwort umgestellt.</translation>
    </message>
    <message>
        <source>1 file locked with another password was left as it is.</source>
        <translation>1 mit einem anderen Passwort gesperrte Datei blieb unverändert.</translation>
    </message>
    <message>
        <source>%1 files locked with another password were left as they are.</source>
        <translation>%1 mit einem anderen Passwort gesperrte Dateien blieben unverändert.</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>About Mirolvanta</source>
        <translation>Über Mirolvanta</translation>
    </message>
    <message>
        <source>Mirolvanta version 3.1</source>
        <translation>Mirolvanta Version 3.1</translation>
    </message>
    <message>
        <source>More commands</source>
        <translation>Weitere Befehle</translation>
    </message>
    <message>
        <source>The commands that do not fit in the toolbar</source>
        <translation>Die Befehle, die nicht mehr in die Werkzeugleiste passen</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>Ü&amp;berprüfen</translation>
    </message>
    <message>
        <source>Check that the selected locked files open whole, without changing them.</source>
        <translation>Prüft, ob sich die ausgewählten gesperrten Dateien vollständig öffnen lassen, ohne sie zu ändern.</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Überprüfen</translation>
    </message>
    <message>
        <source>%1 has another name: its content would stay readable there.</source>
        <translation>%1 hat einen weiteren Namen: Dort bliebe der Inhalt lesbar.</translation>
    </message>
    <message>
        <source>%1 files have other names: their content would stay readable there (%2, ...).</source>
        <translation>%1 Dateien haben weitere Namen: Dort bliebe ihr Inhalt lesbar (%2, ...).</translation>
    </message>
    <message>
        <source>Lock anyway? With No, these files are left as they are.</source>
        <translation>Trotzdem sperren? Mit Nein bleiben diese Dateien, wie sie sind.</translation>
    </message>
    <message>
        <source>%1 has other names: after shredding they hold random bytes.</source>
        <translation>%1 hat weitere Namen: Nach dem Schreddern enthalten sie Zufallsbytes.</translation>
    </message>
    <message>
        <source>%1 files have other names: after shredding those hold random bytes (%2, ...).</source>
        <translation>%1 Dateien haben weitere Namen: Nach dem Schreddern enthalten diese Zufallsbytes (%2, ...).</translation>
    </message>
    <message>
        <source>Shred anyway? With No, these files are left as they are.</source>
        <translation>Trotzdem schreddern? Mit Nein bleiben diese Dateien, wie sie sind.</translation>
    </message>
    <message>
        <source>On flash memory (an SSD, a USB stick or a memory card) overwriting cannot reach the old copies of the blocks the drive keeps.</source>
        <translation>Auf Flash-Speicher (SSD, USB-Stick oder Speicherkarte) erreicht das Überschreiben die alten Kopien der Blöcke nicht, die das Laufwerk behält.</translation>
    </message>
    <message>
        <source>This drive keeps no permissions.</source>
        <translation>Dieses Laufwerk speichert keine Berechtigungen.</translation>
    </message>
    <message>
        <source>&amp;Re-key Locked Files...</source>
        <translation>Gesperrte Dateien &amp;umschlüsseln ...</translation>
    </message>
    <message>
        <source>Move files locked with a previous password to your current password.</source>
        <translation>Mit einem früheren Passwort gesperrte Dateien auf Ihr aktuelles Passwort umstellen.</translation>
    </message>
    <message>
        <source>Lock the folder again to finish.</source>
        <translation>Sperren Sie den Ordner erneut, um den Vorgang abzuschließen.</translation>
    </message>
    <message>
        <source>Lock the folders again to finish.</source>
        <translation>Sperren Sie die Ordner erneut, um den Vorgang abzuschließen.</translation>
    </message>
    <message>
        <source>Cancelled: the file was not locked.</source>
        <translation>Abgebrochen: Die Datei wurde nicht gesperrt.</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 files locked; the rest are unchanged.</source>
        <translation>Abgebrochen: %1 von %2 Dateien gesperrt; die übrigen sind unverändert.</translation>
    </message>
    <message>
        <source>On a copy-on-write file system (Btrfs, bcachefs, ZFS) every pass goes to new blocks; the old content stays on the drive until it is reused.</source>
        <translation>Auf einem Copy-on-Write-Dateisystem (Btrfs, bcachefs, ZFS) geht jeder Durchgang in neue Blöcke; der alte Inhalt bleibt auf dem Laufwerk, bis er wiederverwendet wird.</translation>
    </message>
    <message>
        <source>On a memory file system (tmpfs) the content may also have gone to swap, where overwriting does not reach.</source>
        <translation>Auf einem Speicher-Dateisystem (tmpfs) kann der Inhalt auch in den Auslagerungsbereich gelangt sein, den das Überschreiben nicht erreicht.</translation>
    </message>
    <message>
        <source>On a network or FUSE file system the server or program behind it decides whether the old content is overwritten.</source>
        <translation>Auf einem Netzwerk- oder FUSE-Dateisystem entscheidet der Server oder das Programm dahinter, ob der alte Inhalt überschrieben wird.</translation>
    </message>
    <message>
        <source>That is your current password: files locked with it need no re-keying.</source>
        <translation>Das ist Ihr aktuelles Passwort: Damit gesperrte Dateien müssen nicht umgeschlüsselt werden.</translation>
    </message>
    <message>
        <source>1 file could not be moved and still opens only with the previous password.</source>
        <translation>1 Datei konnte nicht umgestellt werden und lässt sich weiterhin nur mit dem früheren Passwort öffnen.</translation>
    </message>
    <message>
        <source>%1 files could not be moved and still open only with the previous password.</source>
        <translation>%1 Dateien konnten nicht umgestellt werden und lassen sich weiterhin nur mit dem früheren Passwort öffnen.</translation>
    </message>
    <message>
        <source>1 locked file was not reached; it may still be under the previous password.</source>
        <translation>1 gesperrte Datei wurde nicht erreicht; sie kann noch mit dem früheren Passwort gesperrt sein.</translation>
    </message>
    <message>
        <source>%1 locked files were not reached; they may still be under the previous password.</source>
        <translation>%1 gesperrte Dateien wurden nicht erreicht; sie können noch mit dem früheren Passwort gesperrt sein.</translation>
    </message>
    <message>
        <source>Tools &gt; Re-key Locked Files... finishes the move.</source>
        <translation>Extras &gt; Gesperrte Dateien umschlüsseln ... schließt die Umstellung ab.</translation>
    </message>
    <message>
        <source>This build: %1</source>
        <translation>Dieser Build: %1</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::NewPasswordPage</name>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Confirm Password:</source>
        <translation>Passwort bestätigen:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>The new password</source>
        <translation>Das neue Passwort</translation>
    </message>
    <message>
        <source>Confirm Password</source>
        <translation>Passwort bestätigen</translation>
    </message>
    <message>
        <source>The new password again, to make sure it was typed as meant</source>
        <translation>Das neue Passwort noch einmal, um sicherzugehen, dass es richtig eingegeben wurde</translation>
    </message>
    <message>
        <source>Password strength:</source>
        <translation>Passwortstärke:</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::OtherPasswordDialog</name>
    <message>
        <source>Locked with a Different Password</source>
        <translation>Mit einem anderen Passwort gesperrt</translation>
    </message>
    <message>
        <source>1 item could not be unlocked with your current password:</source>
        <translation>1 Element ließ sich mit Ihrem aktuellen Passwort nicht entsperren:</translation>
    </message>
    <message>
        <source>%1 items could not be unlocked with your current password:</source>
        <translation>%1 Elemente ließen sich mit Ihrem aktuellen Passwort nicht entsperren:</translation>
    </message>
    <message>
        <source>they were locked with a different password. Enter that password to unlock them.</source>
        <translation>Diese wurden mit einem anderen Passwort gesperrt. Geben Sie dieses Passwort ein, um sie zu entsperren.</translation>
    </message>
    <message>
        <source>Password the items were locked with</source>
        <translation>Passwort, mit dem die Elemente gesperrt wurden</translation>
    </message>
    <message>
        <source>Re-lock with my current password</source>
        <translation>Mit meinem aktuellen Passwort neu sperren</translation>
    </message>
    <message>
        <source>The items are moved to your current password before they are unlocked, so that whatever stays locked opens with it.</source>
        <translation>Die Elemente werden vor dem Entsperren auf Ihr aktuelles Passwort umgestellt, damit sich alles, was gesperrt bleibt, damit öffnen lässt.</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>That password opens none of these items. Try again, or click Skip to leave them locked.</source>
        <translation>Dieses Passwort öffnet keines dieser Elemente. Versuchen Sie es erneut, oder klicken Sie auf „Überspringen“, um sie gesperrt zu lassen.</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::PasswordPrompt</name>
    <message>
        <source>Enter password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>I forgot my password.</source>
        <translation>Ich habe mein Passwort vergessen.</translation>
    </message>
    <message>
        <source>Resets your password after you answer your challenge questions</source>
        <translation>Setzt Ihr Passwort zurück, nachdem Sie Ihre Sicherheitsfragen beantwortet haben</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::ProgressDialog</name>
    <message>
        <source>Mirolvanta</source>
        <translation>Mirolvanta</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>How much of the work is done</source>
        <translation>Wie viel der Arbeit erledigt ist</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stops the work; items not yet done stay as they are</source>
        <translation>Hält die Arbeit an; noch nicht bearbeitete Elemente bleiben unverändert</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>Counting...</source>
        <translation>Wird gezählt ...</translation>
    </message>
    <message>
        <source>%1% of %2</source>
        <translation>%1 % von %2</translation>
    </message>
    <message>
        <source>, %1/s</source>
        <translation>, %1/s</translation>
    </message>
    <message>
        <source>, about %1 left</source>
        <translation>, noch etwa %1</translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation>Wird angehalten ...</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::QuestionsPage</name>
    <message>
        <source>For maximum security and privacy, you must select and answer three challenge questions below. </source>
        <translation>Für größtmögliche Sicherheit und Privatsphäre wählen und beantworten Sie unten drei Sicherheitsfragen. </translation>
    </message>
    <message>
        <source>If you forget your password, you will be prompted to answer these questions so that your password can be reset. This is the only method for resetting your password, so be sure to remember your answers!</source>
        <translation>Falls Sie Ihr Passwort vergessen, werden Ihnen diese Fragen gestellt, damit Ihr Passwort zurückgesetzt werden kann. Nur so lässt sich Ihr Passwort zurücksetzen, merken Sie sich Ihre Antworten also gut!</translation>
    </message>
    <message>
        <source>Question %1:</source>
        <translation>Frage %1:</translation>
    </message>
    <message>
        <source>Answer %1</source>
        <translation>Antwort %1</translation>
    </message>
    <message>
        <source>Question %1</source>
        <translation>Frage %1</translation>
    </message>
    <message>
        <source>A question you will be asked if you forget your password</source>
        <translation>Eine Frage, die Ihnen gestellt wird, wenn Sie Ihr Passwort vergessen</translation>
    </message>
    <message>
        <source>Your answer to question %1</source>
        <translation>Ihre Antwort auf Frage %1</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::RekeyOfferDialog</name>
    <message>
        <source>Re-key Locked Files</source>
        <translation>Gesperrte Dateien umschlüsseln</translation>
    </message>
    <message>
        <source>Files you locked with your previous password still open only with it. Mirolvanta can move them to your new password now, while it still knows the previous one (it is never stored). Folders to search:</source>
        <translation>Dateien, die Sie mit Ihrem bisherigen Passwort gesperrt haben, lassen sich weiterhin nur damit öffnen. Mirolvanta kann sie jetzt auf Ihr neues Passwort umstellen, solange es das bisherige noch kennt (es wird nie gespeichert). Zu durchsuchende Ordner:</translation>
    </message>
    <message>
        <source>Folders to search</source>
        <translation>Zu durchsuchende Ordner</translation>
    </message>
    <message>
        <source>Files locked with your previous password are looked for in these folders and their subfolders</source>
        <translation>Mit Ihrem bisherigen Passwort gesperrte Dateien werden in diesen Ordnern und ihren Unterordnern gesucht</translation>
    </message>
    <message>
        <source>Add Folder...</source>
        <translation>Ordner hinzufügen ...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Adds a folder to search</source>
        <translation>Fügt einen zu durchsuchenden Ordner hinzu</translation>
    </message>
    <message>
        <source>Removes the selected folder from the list</source>
        <translation>Entfernt den ausgewählten Ordner aus der Liste</translation>
    </message>
    <message>
        <source>Re-key</source>
        <translation>Umschlüsseln</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Jetzt nicht</translation>
    </message>
    <message>
        <source>Folder to Search</source>
        <translation>Zu durchsuchender Ordner</translation>
    </message>
    <message>
        <source>Files you locked with a previous password open only with it. Type that password, and Mirolvanta moves the files to your current password (the previous one is never stored).</source>
        <translation>Dateien, die Sie mit einem früheren Passwort gesperrt haben, lassen sich nur damit öffnen. Geben Sie dieses Passwort ein, und Mirolvanta stellt die Dateien auf Ihr aktuelles Passwort um (das frühere wird nie gespeichert).</translation>
    </message>
    <message>
        <source>Previous password</source>
        <translation>Früheres Passwort</translation>
    </message>
    <message>
        <source>The password the files were locked with</source>
        <translation>Das Passwort, mit dem die Dateien gesperrt wurden</translation>
    </message>
    <message>
        <source>Folders to search:</source>
        <translation>Zu durchsuchende Ordner:</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::SetupWizard</name>
    <message>
        <source>Password Setup</source>
        <translation>Passwort einrichten</translation>
    </message>
    <message>
        <source>Welcome to the Mirolvanta Setup Wizard</source>
        <translation>Willkommen beim Einrichtungsassistenten von Mirolvanta</translation>
    </message>
    <message>
        <source>This one-time setup requires that you configure your password and security questions before you can begin using Mirolvanta.</source>
        <translation>Bei dieser einmaligen Einrichtung legen Sie Ihr Passwort und Ihre Sicherheitsfragen fest, bevor Sie Mirolvanta verwenden können.</translation>
    </message>
    <message>
        <source>Enter a password below. You will need to enter this password to lock, unlock or shred files using Mirolvanta.</source>
        <translation>Geben Sie unten ein Passwort ein. Sie brauchen dieses Passwort, um mit Mirolvanta Dateien zu sperren, zu entsperren oder zu schreddern.</translation>
    </message>
    <message>
        <source>Congratulations!

After you click Finish you will be able to begin using Mirolvanta.</source>
        <translation>Herzlichen Glückwunsch!

Sobald Sie die Einrichtung abschließen, können Sie Mirolvanta verwenden.</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::StrengthMeter</name>
    <message>
        <source>Password strength</source>
        <translation>Passwortstärke</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::TipsPanel</name>
    <message>
        <source>Did You Know?</source>
        <translation>Schon gewusst?</translation>
    </message>
    <message>
        <source>Mirolvanta not only encrypts your files, it also compresses them so you save space.</source>
        <translation>Mirolvanta verschlüsselt Ihre Dateien nicht nur, es komprimiert sie auch, sodass Sie Speicherplatz sparen.</translation>
    </message>
    <message>
        <source>You can install Mirolvanta vaults on any USB flash drive and safely move files to and from your work, school or home computer, even if Mirolvanta is not installed on the other computers.</source>
        <translation>Sie können Mirolvanta-Tresore auf jedem USB-Stick einrichten und Dateien sicher zwischen Ihrem Computer bei der Arbeit, in der Schule und zu Hause austauschen, auch wenn Mirolvanta auf den anderen Computern nicht installiert ist.</translation>
    </message>
    <message>
        <source>Files can be permanently shredded with Mirolvanta. Unlike files moved to the Trash, shredded files can never be recovered.</source>
        <translation>Mit Mirolvanta lassen sich Dateien endgültig schreddern. Anders als in den Papierkorb verschobene Dateien lassen sich geschredderte Dateien nie wiederherstellen.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Hides the tips panel</source>
        <translation>Blendet den Tipp-Bereich aus</translation>
    </message>
    <message>
        <source>Video Tutorials</source>
        <translation>Video-Anleitungen</translation>
    </message>
    <message>
        <source>Opens the video tutorials in the web browser</source>
        <translation>Öffnet die Video-Anleitungen im Webbrowser</translation>
    </message>
</context>
<context>
    <name>mirolvanta::gui::VerbRunner</name>
    <message>
        <source>Unlock &quot;%1&quot;?</source>
        <translation>„%1“ entsperren?</translation>
    </message>
    <message>
        <source>Unlock these %1 locked items?</source>
        <translation>Diese %1 gesperrten Elemente entsperren?</translation>
    </message>
</context>
</TS>
